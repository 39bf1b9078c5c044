// What a line's run is timed and stopped by: a clock that waits, a stop
// source and the closing wait. The tool's are the steady clock and the
// process's stop request; tests give fakes, so that an end that waits
// seconds for a port takes milliseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~WaitClock() = default;
    virtual TimePoint now() const = 0;
    // Waits on the condition until it is notified or the clock reaches the
    // time (or spuriously, as condition variables do).
    virtual void waitUntil(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, TimePoint until) = 0;
};

class StopSource {
public:
    virtual ~StopSource() = default;
    // The run is to end: the user, the system or the tool itself asked.
    virtual bool requested() const = 0;
    // True when the user or the system asked.
    virtual bool interrupted() const = 0;
    // The run's own stop, when its line fails.
    virtual void request() = 0;
    // When the run must have let go of the line whatever the closing wait
    // says (Windows gives a closing console a few seconds); never by default.
    virtual std::chrono::steady_clock::time_point endBy() const { return std::chrono::steady_clock::time_point::max(); }
};

// How long the end of a run may wait for the line: to finish a frame begun
// before a stop request, to take the stop frames, and to drain. A pty's
// listener has this long to read what was written before the tool lets go.
constexpr std::chrono::milliseconds CLOSING_WAIT{5000};

// The closing wait of this run: CLOSING_WAIT, or the milliseconds that
// KVHOST_CLOSING_WAIT_MS in the environment gives (for tests, so that a line
// that never drains does not keep them 5 s). Read once. With a value that is
// no number of milliseconds from 1 to 60000, problem says so and the wait is
// the default.
struct ClosingWait {
    std::chrono::milliseconds wait = CLOSING_WAIT;
    std::string problem;
};
const ClosingWait &closingWait();

struct LineControl {
    WaitClock &clock;
    StopSource &stop;
    std::chrono::milliseconds closingWait;
};

// The steady clock, waiting on condition variables as they wait.
WaitClock &steadyWaitClock();

// steady_clock, the process's stop request (stop_signal), and closingWait().
LineControl processLineControl();
