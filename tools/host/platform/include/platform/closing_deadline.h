// How long a port may still wait for its line once the run ends: the wait
// as set, and its deadline, fixed the first time it is asked for (from a
// stop request or the port's beginClosing()). Any thread may ask.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

class ClosingDeadline {
public:
    using Clock = std::chrono::steady_clock;

    void set(std::chrono::milliseconds wait);
    Clock::time_point deadline();
    // As a message says it: "5 s", "300 ms".
    std::string text() const;

private:
    mutable std::mutex lock_;
    std::optional<Clock::time_point> deadline_;
    std::chrono::milliseconds wait_{0};
};
