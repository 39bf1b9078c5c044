/*
 * Calls a callback at a fixed interval on its own thread until stop(), which wakes that thread and
 * joins it, so that no callback is running once it returns.
 */
#include "session/refresh_timer.h"

#include <utility>

RefreshTimer::RefreshTimer(std::function<void()> refresh, std::chrono::milliseconds interval, WaitClock &clock)
    : refresh_(std::move(refresh)), interval_(interval), clock_(clock), thread_(&RefreshTimer::run, this) {}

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
    auto next = clock_.now() + interval_;
    std::unique_lock<std::mutex> guard(lock_);
    while (true) {
        while (!quit_ && clock_.now() < next) clock_.waitUntil(wake_, guard, next);
        if (quit_) return;
        // The lock is let go during the callback, so that stop() can set quit_ meanwhile; it then
        // waits in join().
        guard.unlock();
        refresh_();
        guard.lock();
        next += interval_;
        const auto now = clock_.now();
        // At an interval of 100 ms, a tick due at 200 that ends at 450 moves next to 300, which
        // has passed, so the next tick is at 550.
        if (next <= now) next = now + interval_;  // missed ticks are skipped, not bunched
    }
}
