// The orderly end of a run on a fake port and a fake clock: whatever the port
// does and whenever the stop is asked for, every camera that moved gets its
// stop on the line or is named, the end keeps to the closing wait, and the
// exit code says which.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/exit_codes.h"
#include "frames/frame_decoder.h"
#include "module_frames.h"
#ifndef _WIN32
#include "descriptor_capture.h"
#endif
#include "platform/standard_streams.h"
#include "session/line_session.h"

namespace {

using namespace std::chrono_literals;
using TimePoint = WaitClock::TimePoint;

// Time moves only when it is waited for: a wait that nothing cuts short
// within a moment of real time jumps the clock to its end.
class FakeClock : public WaitClock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(ns_.load())); }
    void waitUntil(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, TimePoint until) override {
        if (now() >= until) return;
        if (condition.wait_for(lock, REAL_PAUSE) == std::cv_status::timeout) advanceTo(until);
    }
    void sleepFor(std::chrono::nanoseconds time) {
        std::mutex lock;
        std::condition_variable never;
        std::unique_lock<std::mutex> guard(lock);
        for (const TimePoint until = now() + time; now() < until;) waitUntil(never, guard, until);
    }

private:
    static constexpr auto REAL_PAUSE = 1ms;
    void advanceTo(TimePoint until) {
        const long long target = until.time_since_epoch().count();
        long long seen = ns_.load();
        while (seen < target && !ns_.compare_exchange_weak(seen, target)) {}
    }
    std::atomic<long long> ns_{std::chrono::nanoseconds(1000s).count()};
};

class FakeStop : public StopSource {
public:
    bool requested() const override { return requested_; }
    bool interrupted() const override { return interrupted_; }
    void request() override { requested_ = true; }
    // Ctrl-C, SIGTERM and the like.
    void interrupt() {
        interrupted_ = true;
        requested_ = true;
    }

private:
    std::atomic<bool> requested_{false}, interrupted_{false};
};

int addressOf(const std::vector<uint8_t> &frame) { return std::stoi(decodeFrame(frame.data(), frame.size()).address); }
bool isStop(const std::vector<uint8_t> &frame) {
    return decodeFrame(frame.data(), frame.size()).kind == FrameKind::MotionStop;
}

enum class Behaviour {
    Takes,    // every byte at once
    Slow,     // a frame each perFrame
    Stalls,   // takes nothing more from the write troubleAt on
    HangsUp,  // after the write troubleAt, the port answers EIO, as a hung-up tty does
};

struct PortPlan {
    Behaviour behaviour = Behaviour::Takes;
    int troubleAt = 0;  // the write, counted from 1, at which the port stalls or hangs up
    std::chrono::milliseconds perFrame{0};
    int interruptAtWrite = 0;  // the user stops the run as this write comes
    bool interruptAtDrain = false;
};

// A port as LinePort describes one: a frame not begun is dropped once a stop
// is requested, unless the run is ending; waits end with the closing wait.
// It keeps what it was given and how much of it has surely left.
class FakePort : public LinePort {
public:
    FakePort(FakeClock &clock, FakeStop &stop, const PortPlan &plan) : clock_(clock), stop_(stop), plan_(plan) {}

    std::string name() const override { return "fake"; }
    PortState state() const override { return failed_ ? PortState::Failed : PortState::Up; }
    std::string failure() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return failure_;
    }

    bool write(const uint8_t *bytes, size_t length) override {
        const int count = ++writes_;
        if (count == plan_.interruptAtWrite) stop_.interrupt();
        if (failed_ || (plan_.behaviour == Behaviour::HangsUp && count > plan_.troubleAt && plan_.troubleAt > 0)) {
            fail("Input/output error");
            return false;
        }
        if (stop_.requested() && !closing_) return false;
        std::lock_guard<std::mutex> guard(lock_);
        written_.emplace_back(bytes, bytes + length);
        return true;
    }

    bool waitUntilSent(size_t) override {
        const int count = writes_;
        const bool trouble = plan_.troubleAt > 0 && count >= plan_.troubleAt;
        if (trouble && plan_.behaviour == Behaviour::HangsUp) {
            fail("Input/output error");
            return false;
        }
        if (trouble && plan_.behaviour == Behaviour::Stalls) {
            while (!pastDeadline()) clock_.sleepFor(100ms);
            fail("18 bytes written were still waiting to go out");
            return false;
        }
        if (!takeSlowly()) return false;
        std::lock_guard<std::mutex> guard(lock_);
        left_ = written_.size() - 1;
        return true;
    }

    void beginClosing() override {
        closing_ = true;
        pastDeadline();
    }
    void setClosingWait(std::chrono::milliseconds wait) override { closingWait_ = wait; }

    bool drain() override {
        if (plan_.interruptAtDrain) stop_.interrupt();
        if (failed_ || !takeSlowly()) return false;
        std::lock_guard<std::mutex> guard(lock_);
        left_ = written_.size();
        return true;
    }

    // What the far end has surely had.
    std::vector<std::vector<uint8_t>> arrived() const {
        std::lock_guard<std::mutex> guard(lock_);
        return {written_.begin(), written_.begin() + static_cast<std::ptrdiff_t>(left_)};
    }

private:
    void fail(const std::string &reason) {
        std::lock_guard<std::mutex> guard(lock_);
        if (failure_.empty()) failure_ = reason;
        failed_ = true;
    }
    // Counted from the first look once the run is ending, as a port does.
    bool pastDeadline() {
        if (!closing_ && !stop_.requested()) return false;
        std::lock_guard<std::mutex> guard(lock_);
        if (deadline_ == TimePoint()) deadline_ = clock_.now() + closingWait_;
        return clock_.now() >= deadline_;
    }
    // The slow port lets the last frame out within perFrame, or fails once
    // the closing wait runs out first.
    bool takeSlowly() {
        for (const TimePoint until = clock_.now() + plan_.perFrame; clock_.now() < until; clock_.sleepFor(10ms))
            if (pastDeadline()) {
                fail("the frame was still waiting to go out");
                return false;
            }
        return true;
    }

    FakeClock &clock_;
    FakeStop &stop_;
    const PortPlan plan_;
    std::atomic<int> writes_{0};
    std::atomic<bool> failed_{false}, closing_{false};
    std::chrono::milliseconds closingWait_{0};
    mutable std::mutex lock_;
    std::string failure_;
    TimePoint deadline_;
    std::vector<std::vector<uint8_t>> written_;
    size_t left_ = 0;
};

class NoDisplay : public FrameSink {
public:
    bool frame(const uint8_t *, size_t, const std::string &) override { return true; }
};

class OrderlyEnd : public ModuleFrames {};

// Cameras 1 to count on a 9600,8N1 line whose timer never fires in a test.
LineSetup camerasOnALine(int count) {
    LineSetup setup;
    std::string error;
    EXPECT_TRUE(parseLineSettings("9600,8N1", setup.settings, error)) << error;
    setup.refreshIntervalMs = 60000;
    for (int address = 1; address <= count; ++address)
        setup.cameras.push_back({address, "<parameters><parameter name='address'>" + std::to_string(address) +
                                              "</parameter></parameters>"});
    return setup;
}

// A session on a fake port, with its own clock, stop source and closing wait.
struct FakeLineRun {
    explicit FakeLineRun(std::chrono::milliseconds closingWait)
        : session(display, LineControl{clock, stop, closingWait}) {}
    bool start(const KvdllApi &api, const LineSetup &setup, const PortPlan &plan, std::string &error) {
        return session.start(api, setup, std::make_unique<FakePort>(clock, stop, plan), error);
    }
    FakeClock clock;
    FakeStop stop;
    NoDisplay display;
    LineSession session;
};

// Three cameras pan (writes 1 to 3), the script then stops camera 2 (write
// 4) and ends; the end's stops for cameras 1 and 3 are writes 5 and 6.
TEST_F(OrderlyEnd, EveryCameraGetsItsStopOrIsNamed) {
    struct Row {
        const char *what;
        PortPlan port;
        bool interruptBeforeTheEnd;
        std::chrono::milliseconds closingWait;
        std::vector<int> named;
        int exitCode;
    };
    const auto SLOW = 200ms;
    const Row rows[] = {
        {"a port that takes everything", {}, false, 5s, {}, EXIT_DONE},
        {"a stop request before the end", {}, true, 5s, {}, EXIT_INTERRUPTED},
        // The port drops the script's stop, not begun; the end sends it again.
        {"a stop request as the script's stop comes", {Behaviour::Takes, 0, 0ms, 4}, false, 5s, {}, EXIT_INTERRUPTED},
        {"a stop request as the end's first stop comes",
         {Behaviour::Takes, 0, 0ms, 5},
         false,
         5s,
         {},
         EXIT_INTERRUPTED},
        {"a stop request as the port drains", {Behaviour::Takes, 0, 0ms, 0, true}, false, 5s, {}, EXIT_INTERRUPTED},
        {"a slow port, within the closing wait", {Behaviour::Slow, 0, SLOW}, false, 5s, {}, EXIT_DONE},
        {"a slow port, a stop request before the end", {Behaviour::Slow, 0, SLOW}, true, 5s, {}, EXIT_INTERRUPTED},
        // Camera 1's stop is taken at 200 ms; camera 3's would be at 400.
        {"a slow port, past the closing wait", {Behaviour::Slow, 0, SLOW}, false, 300ms, {1, 3}, EXIT_FAILED},
        // Camera 2's stop may still be in the port when it stalls.
        {"a port that stalls from the end's first stop", {Behaviour::Stalls, 5}, false, 5s, {1, 2, 3}, EXIT_FAILED},
        {"a port that stalls, a stop request before the end", {Behaviour::Stalls, 5}, true, 5s, {1, 2, 3}, EXIT_FAILED},
        {"a port that hangs up after the end's first stop is written",
         {Behaviour::HangsUp, 5},
         false,
         5s,
         {1, 2, 3},
         EXIT_FAILED},
        {"a port that hangs up after the end's last stop is written",
         {Behaviour::HangsUp, 6},
         false,
         5s,
         {1, 3},
         EXIT_FAILED},
        {"a port that hangs up after the end's last stop, a stop request before the end",
         {Behaviour::HangsUp, 6},
         true,
         5s,
         {1, 3},
         EXIT_FAILED},
        // Camera 1's stop goes at 18.75 ms; camera 3's would go at 37.5, and
        // is dropped, not sent late.
        {"a closing wait shorter than the end's two stops", {}, false, 20ms, {3}, EXIT_FAILED},
    };
    const LineSetup setup = camerasOnALine(3);
    std::string error;

    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        FakeClock clock;
        FakeStop stop;
        NoDisplay display;
        LineSession session(display, LineControl{clock, stop, row.closingWait});
        auto owned = std::make_unique<FakePort>(clock, stop, row.port);
        FakePort &port = *owned;
        ASSERT_TRUE(session.start(api(), setup, std::move(owned), error)) << error;

        // As a script does: each command waits for the line.
        for (int address = 1; address <= 3; ++address) session.cameras().move(address, 300, 0, 0);
        ASSERT_TRUE(session.waitForCommands());
        session.cameras().move(2, 0, 0, 0);
        session.waitForCommands();
        if (row.interruptBeforeTheEnd) stop.interrupt();
        const TimePoint ending = clock.now();
        session.finish();
        const auto endTook = clock.now() - ending;

        EXPECT_EQ(session.camerasLeftMoving(), row.named);
        EXPECT_EQ(session.exitStatusWithoutOutput(EXIT_DONE), row.exitCode);
        EXPECT_LE(endTook, row.closingWait + 2 * 19ms) << "the end waited past the closing wait";
        // Whatever the row: a camera not named had its stop last on the line.
        std::map<int, bool> stopped;
        for (const std::vector<uint8_t> &frame : port.arrived()) stopped[addressOf(frame)] = isStop(frame);
        const std::vector<int> &named = session.camerasLeftMoving();
        for (int address = 1; address <= 3; ++address) {
            if (std::count(named.begin(), named.end(), address) == 0)
                EXPECT_TRUE(stopped[address]) << "camera " << address << " neither stopped nor named";
        }
    }
}

// The port takes every frame of the run, a frame each 200 ms, and cannot let
// the last out within the closing wait: the camera whose stop it took last
// may still be moving, whichever stop it was; a frame from outside the
// cameras names none.
TEST_F(OrderlyEnd, TheStopLeftInAPortThatDoesNotDrainIsNamed) {
    struct Row {
        const char *what;
        void (*script)(LineSession &session);
        std::vector<int> named;
    };
    const Row rows[] = {
        {"a pan and its stop",
         [](LineSession &session) {
             session.cameras().move(1, 300, 0, 0);
             session.cameras().move(1, 0, 0, 0);
         },
         {1}},
        {"a zoom and its stop",
         [](LineSession &session) {
             session.cameras().move(1, 0, 0, 5);
             session.cameras().move(1, 0, 0, 0);
         },
         {1}},
        {"a stop from outside the cameras",
         [](LineSession &session) {
             const std::string stop = "\x02"
                                      "AD01;GC7:9028100\x03";
             session.frame(reinterpret_cast<const uint8_t *>(stop.data()), stop.size(), "from outside");
         },
         {}},
    };
    const LineSetup setup = camerasOnALine(1);
    std::string error;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        FakeLineRun run(100ms);
        ASSERT_TRUE(run.start(api(), setup, PortPlan{Behaviour::Slow, 0, 200ms}, error)) << error;
        LineSession &session = run.session;
        row.script(session);
        ASSERT_TRUE(session.waitForCommands());
        session.finish();
        EXPECT_EQ(session.camerasLeftMoving(), row.named);
        EXPECT_EQ(session.exitStatusWithoutOutput(EXIT_DONE), EXIT_FAILED);
    }
}

// Once a stop is asked for the timer's refreshes are stale, but a command
// still goes on the line.
TEST(PacedLineOnFakes, AfterAStopRequestRefreshesAreRefusedAndCommandsTaken) {
    FakeClock clock;
    FakeStop stop;
    NoDisplay display;
    LineSettings settings;
    std::string error;
    ASSERT_TRUE(parseLineSettings("9600,8N1", settings, error)) << error;
    PacedLine line(nullptr, settings, 500ms, display, LineControl{clock, stop, 1s});
    const std::string pan = "\x02"
                            "AD01;GC7:9028C40\x03";
    const std::vector<uint8_t> bytes(pan.begin(), pan.end());
    EXPECT_TRUE(line.push(LineFrame{1, true, bytes, "refresh"}));
    stop.request();
    EXPECT_FALSE(line.push(LineFrame{1, true, bytes, "refresh"}));
    EXPECT_TRUE(line.push(LineFrame{1, false, bytes, "move"}));
}

// A frame from outside the cameras is a command: the line still takes it
// once a stop is asked for, as it takes the stops.
TEST_F(OrderlyEnd, AFrameFromOutsideTheCamerasIsTakenAfterAStopRequest) {
    const LineSetup setup = camerasOnALine(0);
    std::string error;
    FakeLineRun run(1s);
    ASSERT_TRUE(run.start(api(), setup, PortPlan{}, error)) << error;
    run.stop.request();
    const std::string stopFrame = "\x02"
                                  "AD01;GC7:9028100\x03";
    EXPECT_TRUE(
        run.session.frame(reinterpret_cast<const uint8_t *>(stopFrame.data()), stopFrame.size(), "from outside"));
}

#ifndef _WIN32
// The cameras the end could not stop are named in one line, as a list.
TEST_F(OrderlyEnd, TheCamerasLeftMovingAreNamedOnStandardError) {
    const LineSetup setup = camerasOnALine(3);
    std::string error;
    FakeLineRun run(300ms);
    ASSERT_TRUE(run.start(api(), setup, PortPlan{Behaviour::Slow, 0, 200ms}, error)) << error;
    LineSession &session = run.session;
    for (int address = 1; address <= 3; ++address) session.cameras().move(address, 300, 0, 0);
    ASSERT_TRUE(session.waitForCommands());
    session.cameras().move(2, 0, 0, 0);
    session.waitForCommands();
    const DescriptorCapture errors(2);
    session.finish();
    ASSERT_EQ(session.camerasLeftMoving(), (std::vector<int>{1, 3}));
    const std::string told = "kvhost: cameras 1, 3 may still be moving: the stop did not reach fake\n";
    EXPECT_NE(errors.waitFor(told).find(told), std::string::npos);
}

// A run whose log could not be written failed, also when a signal then
// interrupted its end: the exit code is 1, not 130. In a child process of
// its own, since a failed standard output stays failed.
TEST(OrderlyEndExit, AFailedStandardOutputWinsOverAnInterruption) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_IGN);
            int reader[2];
            if (pipe(reader) != 0) std::_Exit(3);
            close(reader[0]);
            dup2(reader[1], STDOUT_FILENO);
            writeStandardOutput("the log, which nobody reads\n");
            for (int wait = 0; wait < 2000 && !standardOutputFailed(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            FakeStop stop;
            stop.interrupt();
            NoDisplay display;
            LineSession session(display, LineControl{steadyWaitClock(), stop, std::chrono::milliseconds(100)});
            session.finish();
            std::_Exit(session.exitStatus(EXIT_DONE));
        },
        ::testing::ExitedWithCode(EXIT_FAILED), "");
}
#endif

}  // namespace
