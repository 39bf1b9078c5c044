/*
 * Refreshes all cameras at a fixed interval on its own thread until stop() sets quit_, wakes the
 * thread and joins it.
 */
#include "session/refresh_timer.h"

RefreshTimer::RefreshTimer(CameraSet &cameras, int intervalMs)
    : cameras_(cameras), interval_(intervalMs), thread_(&RefreshTimer::run, this) {}

RefreshTimer::~RefreshTimer() { stop(); }

void RefreshTimer::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RefreshTimer::run() {
    auto next = std::chrono::steady_clock::now() + interval_;
    std::unique_lock<std::mutex> guard(lock_);
    while (!wake_.wait_until(guard, next, [this] { return quit_; })) {
        // Released during the refresh so that stop() can set quit_ without waiting for the lock.
        guard.unlock();
        cameras_.refreshAll();
        guard.lock();
        next += interval_;
        auto now = std::chrono::steady_clock::now();
        // With a 100 ms interval, a tick due at 200 whose refresh ends at 350 is followed by one
        // at 450.
        if (next <= now) next = now + interval_;  // missed ticks are skipped, not bunched
    }
}
