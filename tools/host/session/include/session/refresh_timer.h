// The host's one timer: every interval it runs the session's refresh
// (command 256 on every camera). Ticks keep to a fixed grid, so a slow tick
// does not shift the ones after it; ticks missed while the process stood
// still are skipped, not run in a burst. Time comes from the clock given
// (the steady clock in the tool, a fake one in tests).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "session/line_control.h"

class RefreshTimer {
public:
    RefreshTimer(std::function<void()> refresh, std::chrono::milliseconds interval, WaitClock &clock);
    ~RefreshTimer();  // stops
    void stop();

private:
    void run();
    std::function<void()> refresh_;
    std::chrono::milliseconds interval_;
    WaitClock &clock_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};
