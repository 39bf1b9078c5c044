/*
 * Hands each published event to a bounded queue per subscriber and wakes the readers, which fetch
 * their events with take(). One lock guards the queues, the history and the closed flag. Wake
 * functions are copied under the lock and called after it, so that one may call back into the hub
 * without blocking on itself.
 */
#include "web/event_hub.h"

#include <algorithm>

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe(const std::string &greeting) {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_ || subscribers_.size() >= maxSubscribers_) return nullptr;
    auto subscriber = std::make_shared<Subscriber>();
    // The greeting stands at the front, so it is the first to go if the queue overflows before it
    // is taken.
    subscriber->queue.push_back(greeting);
    subscriber->queue.insert(subscriber->queue.end(), history_.begin(), history_.end());
    subscribers_.push_back(subscriber);
    return subscriber;
}

void EventHub::attach(const std::shared_ptr<Subscriber> &subscriber, std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(lock_);
    // What was queued before this point woke nobody, so the caller has to take once by itself
    // after attaching.
    subscriber->wake = std::move(wake);
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber> &subscriber) {
    std::lock_guard<std::mutex> guard(lock_);
    // A publish() that has already copied the wake function can still call it after this returns,
    // so the function must bear a late call.
    subscriber->wake = nullptr;
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

std::vector<std::function<void()>> EventHub::wakersLocked() const {
    std::vector<std::function<void()>> wakers;
    for (const auto &subscriber : subscribers_)
        if (subscriber->wake) wakers.push_back(subscriber->wake);
    return wakers;
}

void EventHub::publish(const std::string &event, bool remember) {
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closed_) return;
        if (remember && historyLimit_ > 0) {
            history_.push_back(event);
            if (history_.size() > historyLimit_) history_.pop_front();
        }
        for (auto &subscriber : subscribers_) {
            subscriber->queue.push_back(event);
            if (subscriber->queue.size() > queueLimit_) {
                subscriber->queue.pop_front();
                ++subscriber->dropped;
            }
        }
        wakers = wakersLocked();
    }
    for (const auto &wake : wakers) wake();
}

EventHub::Batch EventHub::take(const std::shared_ptr<Subscriber> &subscriber) {
    std::lock_guard<std::mutex> guard(lock_);
    Batch batch;
    batch.events.assign(subscriber->queue.begin(), subscriber->queue.end());
    subscriber->queue.clear();
    // The loss is reported once: the count starts again from zero with each batch.
    batch.dropped = subscriber->dropped;
    subscriber->dropped = 0;
    batch.closed = subscriber->closed && batch.events.empty();
    return batch;
}

void EventHub::close() {
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        for (auto &subscriber : subscribers_) subscriber->closed = true;
        wakers = wakersLocked();
    }
    for (const auto &wake : wakers) wake();
}
