// Live events for every open page: each page subscribes and gets its own
// bounded queue, so a slow page loses its oldest events instead of holding
// up the frames on the line. Publishing never blocks on a page: it only
// calls the wake function of each subscriber, which must return at once.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EventHub {
public:
    struct Subscriber {
        std::deque<std::string> queue;
        size_t dropped = 0;
        bool closed = false;
        std::function<void()> wake;  // called after something was queued or the hub closed
    };

    EventHub(size_t maxSubscribers, size_t queueLimit, size_t historyLimit)
        : maxSubscribers_(maxSubscribers), queueLimit_(queueLimit), historyLimit_(historyLimit) {}

    // A new subscriber that first gets the replayed history, then what is
    // published; null when the hub already serves its maximum or is closed.
    std::shared_ptr<Subscriber> subscribe(const std::string &greeting);
    // Who to call when the subscriber has something to take.
    void attach(const std::shared_ptr<Subscriber> &subscriber, std::function<void()> wake);
    void unsubscribe(const std::shared_ptr<Subscriber> &subscriber);

    // An event every subscriber gets; kept for replay when remember is set.
    void publish(const std::string &event, bool remember);

    struct Batch {
        std::vector<std::string> events;  // empty when nothing was waiting
        size_t dropped = 0;               // events lost since the last batch
        bool closed = false;              // the hub is closed and nothing is left
    };
    // What waits for the subscriber, taken at once.
    Batch take(const std::shared_ptr<Subscriber> &subscriber);
    // Ends every subscription: every subscriber is woken to finish.
    void close();

private:
    std::vector<std::function<void()>> wakersLocked() const;

    mutable std::mutex lock_;
    size_t maxSubscribers_;
    size_t queueLimit_;
    size_t historyLimit_;
    bool closed_ = false;
    std::deque<std::string> history_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
};
