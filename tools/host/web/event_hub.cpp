#include "event_hub.h"

#include <algorithm>

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe(const std::string &greeting) {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_ || subscribers_.size() >= maxSubscribers_) return nullptr;
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->queue.push_back(greeting);
    subscriber->queue.insert(subscriber->queue.end(), history_.begin(), history_.end());
    subscribers_.push_back(subscriber);
    return subscriber;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber> &subscriber) {
    std::lock_guard<std::mutex> guard(lock_);
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

size_t EventHub::subscribers() const {
    std::lock_guard<std::mutex> guard(lock_);
    return subscribers_.size();
}

void EventHub::publish(const std::string &event, bool remember) {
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
    }
    changed_.notify_all();
}

EventHub::Batch EventHub::wait(const std::shared_ptr<Subscriber> &subscriber, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, timeout, [&] { return !subscriber->queue.empty() || subscriber->closed; });
    Batch batch;
    batch.events.assign(subscriber->queue.begin(), subscriber->queue.end());
    subscriber->queue.clear();
    batch.dropped = subscriber->dropped;
    subscriber->dropped = 0;
    batch.closed = subscriber->closed && batch.events.empty();
    return batch;
}

void EventHub::close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        for (auto &subscriber : subscribers_) subscriber->closed = true;
    }
    changed_.notify_all();
}
