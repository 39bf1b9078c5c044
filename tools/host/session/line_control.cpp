/*
 * Supplies the real clock, the process's stop signal and the closing wait that a line runs with.
 * processLineControl bundles the three; clock, stop source and wait are function-local statics,
 * built on first use and shared by later callers, so a change to the environment after that has no
 * effect.
 */
#include "session/line_control.h"

#include <cstdlib>

#include "common/shown_bytes.h"
#include "common/text_number.h"
#include "platform/stop_signal.h"

namespace {

constexpr char CLOSING_WAIT_VARIABLE[] = "KVHOST_CLOSING_WAIT_MS";
constexpr long long LONGEST_CLOSING_WAIT_MS = 60000;

ClosingWait readClosingWait() {
    ClosingWait wait;
    const char *text = std::getenv(CLOSING_WAIT_VARIABLE);
    long long ms = 0;
    if (text == nullptr) return wait;
    // An unusable value, such as 0 or 60001, leaves the default wait in force and puts the reason
    // in problem for the caller to report.
    if (!parseInteger(text, 1, LONGEST_CLOSING_WAIT_MS, ms)) {
        wait.problem = std::string(CLOSING_WAIT_VARIABLE) + " must be a number of milliseconds from 1 to " +
                       std::to_string(LONGEST_CLOSING_WAIT_MS) + ", not '" + shownBytes(text) + "'";
        return wait;
    }
    wait.wait = std::chrono::milliseconds(ms);
    return wait;
}

class SteadyClock : public WaitClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    // This can return before the time is reached, on a notify or spuriously, so callers must check
    // their condition again.
    void waitUntil(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, TimePoint until) override {
        condition.wait_until(lock, until);
    }
};

class ProcessStop : public StopSource {
public:
    bool requested() const override { return stop_signal::requested(); }
    bool interrupted() const override { return stop_signal::interrupted(); }
    void request() override { stop_signal::request(); }
    std::chrono::steady_clock::time_point endBy() const override { return stop_signal::endBy(); }
};

}  // namespace

const ClosingWait &closingWait() {
    static const ClosingWait wait = readClosingWait();
    return wait;
}

WaitClock &steadyWaitClock() {
    static SteadyClock clock;
    return clock;
}

LineControl processLineControl() {
    static ProcessStop stop;
    return LineControl{steadyWaitClock(), stop, closingWait().wait};
}
