// The refresh timer keeps to its grid however long a refresh takes, and
// skips the ticks a stall of the process missed instead of running them in a
// burst; on a clock of the test's own, so that seconds take no time.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "session/refresh_timer.h"

namespace {

using namespace std::chrono_literals;
using TimePoint = WaitClock::TimePoint;

// Time jumps to the end of every wait, until the test has seen enough ticks:
// then the timer waits for real, for its stop.
class JumpingClock : public WaitClock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::milliseconds(ms_.load())); }
    void waitUntil(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, TimePoint until) override {
        if (frozen_) {
            condition.wait(lock);
            return;
        }
        ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(until.time_since_epoch()).count();
    }
    void pass(std::chrono::milliseconds time) { ms_ += time.count(); }
    void freeze() { frozen_ = true; }

private:
    std::atomic<long long> ms_{1000000};
    std::atomic<bool> frozen_{false};
};

struct TimerCase {
    const char *name;
    std::vector<long long> refreshMs;  // how long each refresh takes
    std::vector<long long> ticksAt;    // when each refresh begins, from the timer's start
};

TEST(RefreshTimer, KeepsItsGridAndSkipsWhatAStallMissed) {
    const TimerCase cases[] = {
        {"refreshes that take a while do not shift the ticks", {10, 10, 10, 10}, {500, 1000, 1500, 2000}},
        {"a stall of 1.3 s skips two ticks and the grid goes on from its end",
         {0, 0, 1300, 0, 0},
         {500, 1000, 1500, 3300, 3800}},
    };
    for (const TimerCase &c : cases) {
        SCOPED_TRACE(c.name);
        JumpingClock clock;
        const TimePoint start = clock.now();
        std::vector<long long> ticks;
        std::promise<void> seen;
        {
            RefreshTimer timer(
                [&] {
                    if (ticks.size() == c.ticksAt.size()) return;
                    ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
                    clock.pass(std::chrono::milliseconds(c.refreshMs[ticks.size() - 1]));
                    if (ticks.size() == c.ticksAt.size()) {
                        clock.freeze();
                        seen.set_value();
                    }
                },
                500ms, clock);
            ASSERT_EQ(seen.get_future().wait_for(10s), std::future_status::ready);
        }
        EXPECT_EQ(ticks, c.ticksAt);
    }
}

}  // namespace
