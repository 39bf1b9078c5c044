// The tool under faults: a signal while a camera moves, a line that fails or
// backs up, standard streams that are closed or fail. Whatever happens, a
// moving camera gets its stop on the line, or the tool says it did not and
// exits non-zero.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <optional>
#include <regex>
#include <thread>

#include "frames/frame_decoder.h"
#include "served_panel.h"
#include "slow_reader.h"

namespace {

const std::string PAN_RIGHT = frameText("01", "9028C40");
const std::string PAN_STOP = frameText("01", "9028100");
const std::string DRIVE_MINUS = frameText("01", "9034004");
const std::string DRIVE_STOP = frameText("01", "9034008");

// Reads whole frames until the stop shows, the line ends or time is up.
std::vector<std::string> framesUntilStop(int fd, std::chrono::milliseconds timeout,
                                         const std::string &stop = PAN_STOP) {
    std::vector<std::string> frames;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        std::string bytes = readBytes(fd, KVDLL_FRAME_SIZE, left);
        if (!bytes.empty()) frames.push_back(bytes);
        if (bytes.size() != KVDLL_FRAME_SIZE || bytes == stop) break;
    }
    return frames;
}

// Reads standard output until the tool has written nothing for a while.
void readUntilQuiet(ChildProcess &tool) {
    std::string line;
    while (tool.readLine(line, 700ms)) {}
}

// The stop follows what ends the run within a frame time or two and the
// scheduling of a busy machine; nothing of it waits for the refresh timer's
// next tick, up to an interval (500 ms) away.
constexpr auto STOP_ON_EXIT_BOUND = 2 * FRAME_TIME + 100ms;

struct Ending {
    const char *name;
    int signal;  // 0: the script ends
    int exitCode;
    std::chrono::milliseconds lastWait;  // the script's wait after the move, when it ends by itself
};

class HostToolStopOnExit : public ::testing::TestWithParam<Ending> {
protected:
    // The command, then a wait that the signal ends, or the script's own
    // last wait.
    static std::string scriptOf(const std::string &command) {
        const Ending &ending = GetParam();
        const long long wait = ending.signal != 0 ? 9000 : ending.lastWait.count();
        return command + "\n" + (wait > 0 ? "wait " + std::to_string(wait) + "\n" : "");
    }
};

TEST_P(HostToolStopOnExit, ReachesTheListener) {
    const Ending &ending = GetParam();
    if (endingSignal(ending.signal) != ending.signal) GTEST_SKIP() << "wine delivers only Ctrl-C (SIGINT)";
    // Repeated, so that a stop that only sometimes arrives cannot pass by luck.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string script = scriptOf("move 300 0 0");
        PtyRun run({"run", "-"}, &script);
        ASSERT_GE(run.fd, 0) << run.tool->errors();
        ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
        const auto endedAt = Clock::now();
        if (ending.signal != 0) run.tool->signal(ending.signal);
        std::vector<std::string> frames = framesUntilStop(run.fd, 10s);
        const auto stopped = Clock::now() - endedAt;
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), PAN_STOP);
        EXPECT_LT(stopped, ending.lastWait + STOP_ON_EXIT_BOUND)
            << std::chrono::duration_cast<std::chrono::milliseconds>(stopped).count() << " ms";
        EXPECT_EQ(run.tool->wait(20s), ending.exitCode) << run.tool->errors();
        EXPECT_NE(run.tool->output().find("camera 01: pan/tilt stop  (stop on exit)"), std::string::npos);
        EXPECT_EQ(run.tool->errors(), "");
    }
}

// The module keeps no drive state: the tool stops a drive the script left
// going, as it stops a pan.
TEST_P(HostToolStopOnExit, StopsTheDriveTheScriptLeftGoing) {
    const Ending &ending = GetParam();
    if (endingSignal(ending.signal) != ending.signal) GTEST_SKIP() << "wine delivers only Ctrl-C (SIGINT)";
    const std::string script = scriptOf("exec 19 -5");
    PtyRun run({"run", "-"}, &script);
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), DRIVE_MINUS);
    if (ending.signal != 0) run.tool->signal(ending.signal);
    EXPECT_EQ(framesUntilStop(run.fd, 10s, DRIVE_STOP), std::vector<std::string>{DRIVE_STOP});
    EXPECT_EQ(run.tool->wait(20s), ending.exitCode) << run.tool->errors();
    EXPECT_NE(run.tool->output().find("camera 01: drive stop  (stop on exit)"), std::string::npos)
        << run.tool->output();
    EXPECT_EQ(run.tool->errors(), "");
}

INSTANTIATE_TEST_SUITE_P(WaysToEnd, HostToolStopOnExit,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM, 130, 0ms}, Ending{"SIGINT", SIGINT, 130, 0ms},
                                           Ending{"SIGHUP", SIGHUP, 130, 0ms}, Ending{"SIGQUIT", SIGQUIT, 130, 0ms},
                                           Ending{"EndOfScript", 0, 0, 0ms},
                                           Ending{"EndOfScriptAfterAWait", 0, 0, 100ms}),
                         [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

// The script waits for its next line on a pipe that stays open (on Windows a
// read that nothing interrupts) when the signal comes.
TEST(HostToolStop, ASignalWhileTheScriptWaitsForItsNextLineStopsTheMovingCamera) {
    ChildStreams streams;
    streams.openInput = true;
    PtyRun run({"run", "-"}, nullptr, true, streams);
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    run.tool->writeInput("move 300 0 0\n");
    ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
    run.tool->signal(SIGINT);

    std::vector<std::string> frames = framesUntilStop(run.fd, 10s);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), PAN_STOP);
    EXPECT_EQ(run.tool->wait(10s), 130) << "still running with its standard input open";
    EXPECT_NE(run.tool->output().find("camera 01: pan/tilt stop  (stop on exit)"), std::string::npos);
}

// Heartbeats for cameras 1 to N, as a page that holds them sends, until
// destroyed.
class Heartbeats {
public:
    Heartbeats(const PanelAddress &panel, int cameras)
        : beating_([this, panel, cameras] {
              for (; on_; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
                  for (int camera = 1; camera <= cameras && on_; ++camera)
                      post(panel, "/api/heartbeat", "{\"address\":" + std::to_string(camera) + "}");
          }) {}
    Heartbeats(const Heartbeats &) = delete;
    Heartbeats &operator=(const Heartbeats &) = delete;
    ~Heartbeats() {
        on_ = false;
        beating_.join();
    }

private:
    std::atomic<bool> on_{true};  // before the thread that reads it
    std::thread beating_;
};

// Stops asked for just before a signal, on a line read at its speed: the
// stops wait behind other frames when the signal comes, and every one of
// them still reaches the line.
TEST(HostToolStop, StopsAskedForJustBeforeASignalAllReachTheLine) {
    // PresetsWaiting: no stop is asked for; every camera is sent presets
    // through the panel, and the signal comes while they wait.
    enum class Asked { ScriptStops, StopAll, PageRelease, PresetsWaiting };
    struct Case {
        const char *what;
        int cameras;
        Asked asked;
        bool tap;  // the stops follow the moves at once, else once every pan is on the line
        int signal;
        std::chrono::milliseconds delay;  // from the stops to the signal
    };
    const Case cases[] = {
        {"a script moves and stops 1 camera, SIGINT", 1, Asked::ScriptStops, true, SIGINT, 2ms},
        {"a script stops 10 panning cameras, SIGINT", 10, Asked::ScriptStops, false, SIGINT, 2ms},
        {"STOP ALL on the panel with 30 panning cameras, SIGINT", 30, Asked::StopAll, false, SIGINT, 200ms},
        {"a tap on the page (press, release), SIGTERM", 1, Asked::PageRelease, true, SIGTERM, 2ms},
        {"4 presets waiting on each of 60 panning cameras, SIGINT", 60, Asked::PresetsWaiting, true, SIGINT, 2ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool script = c.asked == Asked::ScriptStops;
        std::vector<std::string> arguments = script ? std::vector<std::string>{"run", "-"}
                                                    : std::vector<std::string>{"serve", "--listen", "127.0.0.1:0"};
        std::string moves, stops;
        for (int camera = 1; camera <= c.cameras; ++camera) {
            arguments.insert(arguments.end(), {"--address", std::to_string(camera)});
            moves += "@" + std::to_string(camera) + " move 300 0 0\n";
            stops += "@" + std::to_string(camera) + " stop\n";
        }
        ChildStreams streams;
        streams.openInput = script;
        PtyRun run(arguments, nullptr, true, streams);
        ASSERT_GE(run.fd, 0) << run.tool->errors();
        SlowReader reader(run.fd);
        PanelAddress panel;
        if (!script) ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->errors();

        // Every camera pans, and unless tapped its pan is on the line.
        if (script && !c.tap) run.tool->writeInput(moves);
        if (script && c.tap) {
            run.tool->writeInput(moves + stops);
            // Until the tool has taken the last stop: a signal before that
            // comes before anything was asked for.
            const std::string lastStop = c.cameras == 1 ? "> stop" : "> @" + std::to_string(c.cameras) + " stop";
            std::string line;
            while (line.find(lastStop) == std::string::npos) ASSERT_TRUE(run.tool->readLine(line, 10s));
        }
        for (int camera = 1; !script && camera <= c.cameras; ++camera) {
            auto moved = post(panel, "/api/move", moveBody(camera, 300));
            ASSERT_TRUE(moved && moved->status == 200) << camera;
        }
        // The page holds its cameras while the presets are posted, which on
        // a slow tool (wine) takes longer than a lease: a lease's stop would
        // come before the signal's.
        std::optional<Heartbeats> held;
        if (c.asked == Asked::PresetsWaiting) held.emplace(panel, c.cameras);
        if (!c.tap)
            ASSERT_TRUE(waitForLine(reader, *run.tool, 10s, [&](const std::vector<TimedFrame> &frames) {
                for (int camera = 1; camera <= c.cameras; ++camera)
                    if (lastFrameOf(frames, camera) != frameText(addressField(camera), "9028C40")) return false;
                return true;
            }));

        if (script && !c.tap) run.tool->writeInput(stops);
        if (c.asked == Asked::StopAll) {
            auto stopped = post(panel, "/api/stop", "{}");
            ASSERT_TRUE(stopped && stopped->status == 200);
        }
        if (c.asked == Asked::PageRelease) {
            auto released = post(panel, "/api/move", moveBody(1, 0));
            ASSERT_TRUE(released && released->status == 200);
        }
        for (int round = 0; c.asked == Asked::PresetsWaiting && round < 4; ++round)
            for (int camera = 1; camera <= c.cameras; ++camera) {
                const std::string body = "{\"address\":" + std::to_string(camera) + ",\"code\":102,\"preset\":3}";
                auto sent = post(panel, "/api/preset", body);
                ASSERT_TRUE(sent && sent->status == 200) << camera;
            }
        held.reset();
        std::this_thread::sleep_for(c.delay);
        const auto signalled = Clock::now();
        run.tool->signal(endingSignal(c.signal));

        EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
        reader.join();
        if (c.asked == Asked::PresetsWaiting) {
            // The presets still waiting were dropped, and said so; the stops went first.
            EXPECT_TRUE(std::regex_match(
                run.tool->errors(), std::regex("kvhost: stop: [0-9]+ waiting commands of [0-9]+ cameras dropped\n")))
                << run.tool->errors();
            std::vector<Clock::duration> stops;
            for (const TimedFrame &frame : reader.frames)
                if (frame.at > signalled && frame.bytes.find("9028100") != std::string::npos)
                    stops.push_back(frame.at - signalled);
            ASSERT_EQ(stops.size(), static_cast<size_t>(c.cameras));
            const auto ms = [](Clock::duration d) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
            };
            std::printf("stops after the signal: the first in %lld ms, the last in %lld ms\n",
                        static_cast<long long>(ms(stops.front())), static_cast<long long>(ms(stops.back())));
            // A frame time for each and one on the line before. Each frame is
            // timed from when the one before went, so what a busy machine adds
            // to each wake-up adds up.
            EXPECT_LT(stops.back(), (c.cameras + 1) * (FRAME_TIME + 2ms) + 300ms);
        } else {
            EXPECT_EQ(run.tool->errors(), "");
        }
        for (int camera = 1; camera <= c.cameras; ++camera)
            EXPECT_EQ(lastFrameOf(reader.frames, camera), frameText(addressField(camera), "9028100"))
                << "camera " << camera;
    }
}

TEST(HostToolStop, ALineThatFailsMidRunEndsItWithExit1) {
    int master = -1, slave = -1;
    std::string name;
    ASSERT_TRUE(openPortPty(master, slave, name));
    std::string script = writeFile("failing_line", "move 300 0 0\nwait 5000\n");
    auto started = Clock::now();
    ChildProcess tool({TOOL, "--module", MODULE, "run", script, "--port", name});
    ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
    std::this_thread::sleep_until(started + 300ms);
    close(master);  // as an adapter pulled out: the next write fails
    close(slave);
    const auto pulledOut = Clock::now();

    EXPECT_EQ(tool.wait(20s), 1);
    EXPECT_LT(Clock::now() - pulledOut, 3s) << "the run went on after the line failed";
    EXPECT_NE(tool.errors().find("kvhost: writing to " + name + " failed: " + lineGoneReason() + "\n"),
              std::string::npos)
        << tool.errors();
    EXPECT_NE(tool.errors().find(std::string("kvhost: camera 1 may still be moving: the stop did not reach ") + name),
              std::string::npos)
        << tool.errors();
    // Only the frame that was written is logged as sent.
    EXPECT_EQ(occurrences(tool.output(), "9028C40"), 1u) << tool.output();
    EXPECT_EQ(occurrences(tool.output(), "9028100"), 0u) << tool.output();
}

// The closing wait of the tools a test starts, from the environment they
// inherit: short, so that a line that never drains does not hold the test
// for the tool's 5 s.
class ClosingWaitOfTools {
public:
    explicit ClosingWaitOfTools(const std::string &milliseconds) { setenv(VARIABLE, milliseconds.c_str(), 1); }
    ~ClosingWaitOfTools() { unsetenv(VARIABLE); }

private:
    static constexpr const char *VARIABLE = "KVHOST_CLOSING_WAIT_MS";
};

// A far end that takes the first frames and then reads no more: the stop on
// exit is written but never leaves. The tool names the camera that was
// moving, not the one stopped before, and exits 1.
TEST(HostToolStop, AStopWrittenThatNeverLeavesIsReportedForTheMovingCameraOnly) {
    // Long enough for the listener notice (after 1 s of bytes nobody reads).
    ClosingWaitOfTools closingWait("1500");
    const std::string script = "@2 move 300 0 0\n@2 stop\n@1 move 300 0 0\n";
    PtyRun run({"--address", "1", "--address", "2", "run", "-"}, &script);
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    std::vector<TimedFrame> frames = readFrames(run.fd, 3, 10s);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].bytes, PAN_RIGHT);

    EXPECT_EQ(run.tool->wait(20s), 1);
    EXPECT_EQ(run.tool->errors(), "kvhost: waiting for a listener on " + run.name + "\n" +
                                      "kvhost: camera 1 may still be moving: the stop did not reach " + run.name +
                                      "\n");
}

// The script's stop waits for room on a full line when the signal comes, and
// is dropped there, not begun; the module counts the camera at rest, so the
// end sends the stop again, once the line has room.
TEST(HostToolStop, AStopDroppedByASignalOnAFullLineIsSentAgainAtTheEnd) {
    int master = -1, slave = -1;
    std::string name;
    ASSERT_TRUE(openPortPty(master, slave, name));
    // The stop comes before the timer's first tick, once the line is full.
    std::string script = writeFile("stop_dropped", "move 300 0 0\nwait 450\nstop\nwait 9000\n");
    ChildProcess tool({TOOL, "--module", MODULE, "run", script, "--port", name});
    ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
    const auto panned = Clock::now();
    fillLine(slave);  // before the stop comes
    ASSERT_LT(Clock::now() - panned, 450ms) << "the line was not full before the stop";
    std::this_thread::sleep_until(panned + 850ms);
    tool.signal(SIGTERM);
    std::this_thread::sleep_for(100ms);  // the line gets room only once the tool has dropped the stop

    std::string line;
    for (const auto deadline = Clock::now() + 5s; line.find(PAN_STOP) == std::string::npos && Clock::now() < deadline;)
        line += readBytes(master, 4096, 20ms);
    EXPECT_EQ(tool.wait(20s), 130) << tool.errors();
    EXPECT_EQ(tool.errors(), "");
    EXPECT_EQ(occurrences(line, PAN_STOP), 1u);
    EXPECT_EQ(line.substr(line.find_first_not_of(FILLER)), PAN_STOP);
    EXPECT_NE(tool.output().find("camera 01: pan/tilt stop  (stop on exit)"), std::string::npos) << tool.output();
    close(master);
    close(slave);
}

// A script that fills a pty nobody reads: a moving camera, then thousands of
// frames, then a command that must never run once the tool is stopped.
std::string backedUpScript() {
    std::string text = "move 300 0 0\n";
    for (int i = 0; i < 20000; ++i) text += "exec 33\n";
    return writeFile("backed_up", text + "move -300 0 0\n");
}

TEST(HostToolStop, ABackedUpLineThatNeverDrainsIsReportedAndExitsNonZero) {
    constexpr auto CLOSING_WAIT = 700ms;
    ClosingWaitOfTools closingWait(std::to_string(CLOSING_WAIT.count()));
    PtyRun run({"run", backedUpScript()}, nullptr, false);
    ASSERT_FALSE(run.name.empty()) << run.tool->errors();
    readUntilQuiet(*run.tool);
    size_t before = run.tool->output().size();
    auto signalled = Clock::now();
    run.tool->signal(SIGTERM);

    EXPECT_EQ(run.tool->wait(20s), 1);
    auto waited = Clock::now() - signalled;
    EXPECT_GE(waited, CLOSING_WAIT) << "the stop was not tried for the closing wait";
    EXPECT_LT(waited, CLOSING_WAIT + 4s);
    std::string after = run.tool->output().substr(before);
    EXPECT_EQ(after.find("> "), std::string::npos) << "commands ran after the stop request:\n" << after;
    EXPECT_EQ(after.find("9028100"), std::string::npos) << "a stop that was not written is logged as sent";
    EXPECT_NE(run.tool->errors().find("kvhost: writing to " + run.name + " failed: "), std::string::npos)
        << run.tool->errors();
    EXPECT_NE(run.tool->errors().find(" " + std::to_string(CLOSING_WAIT.count()) + " ms"), std::string::npos)
        << "the failure does not name the wait it gave the line:\n"
        << run.tool->errors();
    EXPECT_NE(run.tool->errors().find("kvhost: camera 1 may still be moving: the stop did not reach " + run.name),
              std::string::npos)
        << run.tool->errors();
}

// A closing wait the tool cannot keep is refused before any line is opened.
TEST(HostToolStop, AClosingWaitThatIsNoNumberOfMillisecondsIsRefused) {
    for (const char *milliseconds : {"abc", "0", "-5", "60001", "1.5"}) {
        SCOPED_TRACE(milliseconds);
        ClosingWaitOfTools closingWait(milliseconds);
        ChildProcess tool({TOOL, "--module", MODULE, "demo"});
        EXPECT_EQ(tool.wait(20s), 2);
        EXPECT_EQ(tool.errors(),
                  "kvhost: KVHOST_CLOSING_WAIT_MS must be a number of milliseconds from 1 to 60000, not '" +
                      std::string(milliseconds) + "'\n");
        EXPECT_EQ(tool.output(), "");
    }
}

TEST(HostToolStop, ABackedUpLineThatDrainsInTimeGetsWholeFramesAndTheStop) {
    PtyRun run({"run", backedUpScript()});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    readUntilQuiet(*run.tool);
    size_t before = run.tool->output().size();
    run.tool->signal(SIGTERM);
    std::this_thread::sleep_for(1s);  // the listener comes late, within the closing wait

    std::string line;
    for (std::string bytes; !(bytes = readBytes(run.fd, 4096, 10s)).empty();) line += bytes;
    EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
    ASSERT_EQ(line.size() % KVDLL_FRAME_SIZE, 0u) << "a frame was cut";
    ASSERT_GE(line.size(), 3 * KVDLL_FRAME_SIZE);
    for (size_t at = 0; at < line.size(); at += KVDLL_FRAME_SIZE) {
        DecodedFrame frame = decodeFrame(reinterpret_cast<const uint8_t *>(line.data() + at), KVDLL_FRAME_SIZE);
        ASSERT_NE(frame.kind, FrameKind::Malformed) << "at byte " << at;
    }
    EXPECT_EQ(line.substr(0, KVDLL_FRAME_SIZE), PAN_RIGHT);
    EXPECT_EQ(line.substr(line.size() - KVDLL_FRAME_SIZE), PAN_STOP);
    // What the log shows as sent is what the line got.
    EXPECT_EQ(occurrences(run.tool->output(), "9030057."), occurrences(line, "9030057"));
    EXPECT_EQ(run.tool->output().substr(before).find("> "), std::string::npos);
    EXPECT_EQ(line.find(frameText("01", "9028840")), std::string::npos);
    EXPECT_EQ(run.tool->errors(), "kvhost: waiting for a listener on " + run.name + "\n");
}

TEST(HostToolStreams, ClosedStandardInputIsAnEmptyScript) {
    ChildStreams closed;
    closed.closedInput = true;
    ChildProcess tool({TOOL, "--module", MODULE, "run", "-"}, nullptr, closed);
    EXPECT_EQ(tool.wait(10s), 0) << tool.errors();
    EXPECT_EQ(tool.errors(), "");
}

TEST(HostToolStreams, AReaderThatGoesAwayEndsTheRunQuietly) {
    ChildProcess tool({TOOL, "--module", MODULE, "demo"});
    std::string line;
    ASSERT_TRUE(tool.readLine(line, 10s));
    tool.closeOutput();  // as `kvhost demo | head -1`
    const auto gone = Clock::now();
    EXPECT_EQ(tool.wait(20s), 1);
    EXPECT_LT(Clock::now() - gone, 3s) << "the demo ran on after its reader had gone";
    EXPECT_EQ(tool.errors(), "");
}

TEST(HostToolStreams, AFullStandardOutputEndsTheRunWithExit1) {
    std::string script = writeFile("full_output", "move 300 0 0\nwait 3000\n");
    ChildStreams full;
    full.outputFile = "/dev/full";
    auto started = Clock::now();
    ChildProcess tool({TOOL, "--module", MODULE, "run", script}, nullptr, full);
    EXPECT_EQ(tool.wait(20s), 1);
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_EQ(tool.errors(), "kvhost: writing to standard output failed: No space left on device\n");
}

TEST(HostToolMonitor, ReadsStandardInputAndExits130WhenInterrupted) {
    const std::string capture = "xy" + PAN_RIGHT;
    ChildProcess fromInput({TOOL, "monitor", "-"}, &capture);
    EXPECT_EQ(fromInput.wait(20s), 0) << fromInput.errors();
    EXPECT_EQ(fromInput.output(),
              "[byte     0] 78 79  xy  skipped 2 byte(s) before a start byte\n"
              "[byte     2] 02 41 44 30 31 3B 47 43 37 3A 39 30 32 38 43 34 30 03  .AD01;GC7:9028C40.  "
              "camera 01: pan right step 4\n");

    ChildProcess onPty({TOOL, "--module", MODULE, "monitor", "--pty"});
    std::string line;
    ASSERT_TRUE(onPty.readLine(line, 10s));
    ASSERT_EQ(line.rfind("pty: ", 0), 0u) << line;
    onPty.signal(SIGINT);
    EXPECT_EQ(onPty.wait(20s), 130);
}

TEST(HostToolScript, TheRefreshCommandAnswersItsDefinedResult) {
    std::string script = writeFile("refresh", "move 300 0 0\nexec 256\n");
    ChildProcess tool({TOOL, "--module", MODULE, "run", script});
    EXPECT_EQ(tool.wait(20s), 0) << tool.errors();
    EXPECT_NE(tool.output().find("module answered: -1, as the refresh always answers"), std::string::npos)
        << tool.output();
    EXPECT_EQ(tool.output().find("not handled"), std::string::npos);
    EXPECT_EQ(occurrences(tool.output(), "camera 01: pan right step 4"), 2u) << tool.output();
}

}  // namespace
