// The host's one timer: every interval it runs the session's refresh
// (command 256 on every camera). Ticks keep to a fixed grid, so a slow tick
// does not shift the ones after it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "session/camera_set.h"

class RefreshTimer {
public:
    RefreshTimer(CameraSet &cameras, int intervalMs);
    ~RefreshTimer();  // stops
    void stop();

private:
    void run();
    CameraSet &cameras_;
    std::chrono::milliseconds interval_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};
