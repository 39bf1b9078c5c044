// Live events for every open page: each page subscribes and gets its own
// bounded queue, so a slow page loses its oldest events instead of holding
// up the frames on the line. Publishing never blocks on a page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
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
    };

    EventHub(size_t maxSubscribers, size_t queueLimit, size_t historyLimit)
        : maxSubscribers_(maxSubscribers), queueLimit_(queueLimit), historyLimit_(historyLimit) {}

    // A new subscriber that first gets the replayed history, then what is
    // published; null when the hub already serves its maximum or is closed.
    std::shared_ptr<Subscriber> subscribe(const std::string &greeting);
    void unsubscribe(const std::shared_ptr<Subscriber> &subscriber);
    size_t subscribers() const;

    // An event every subscriber gets; kept for replay when remember is set.
    void publish(const std::string &event, bool remember);

    struct Batch {
        std::vector<std::string> events;  // empty on timeout
        size_t dropped = 0;               // events lost since the last batch
        bool closed = false;              // the hub is closed and nothing is left
    };
    Batch wait(const std::shared_ptr<Subscriber> &subscriber, std::chrono::milliseconds timeout);
    // Ends every subscription: waiting pages wake and finish.
    void close();

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    size_t maxSubscribers_;
    size_t queueLimit_;
    size_t historyLimit_;
    bool closed_ = false;
    std::deque<std::string> history_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
};
