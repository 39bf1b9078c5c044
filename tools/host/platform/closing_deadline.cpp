// The closing wait that every kind of port keeps, and its deadline.
#include "platform/closing_deadline.h"

void ClosingDeadline::set(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> guard(lock_);
    wait_ = wait;
}

ClosingDeadline::Clock::time_point ClosingDeadline::deadline() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!deadline_) deadline_ = Clock::now() + wait_;
    return *deadline_;
}

std::string ClosingDeadline::text() const {
    std::lock_guard<std::mutex> guard(lock_);
    const long long ms = wait_.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}
