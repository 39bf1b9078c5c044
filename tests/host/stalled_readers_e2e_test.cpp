// The tool with a reader that has stalled: standard output or error a pipe
// nobody reads, as a pager left on its first page or a terminal paused with
// Ctrl-S. Sixty cameras pan on a line the test reads as its far end; the line
// keeps its rate, and on SIGTERM every stop reaches it within the closing
// bound. What the reader missed is counted and said once it reads again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <thread>

#include "tool_run.h"

namespace {

constexpr int CAMERAS = 60;
// 9600 baud carries 53 frames a second, 106 in two; a line held by its log
// carries none once the pipe is full. A busy machine, under wine above all,
// has the tool send fewer than the line could carry, but not half as few.
constexpr size_t LEAST_FRAMES_IN_TWO_SECONDS = 53;
constexpr auto CLOSING_BOUND = 5s;

std::string address(int camera) {
    char text[3];
    std::snprintf(text, sizeof text, "%02d", camera);
    return text;
}

std::vector<std::string> cameraArguments(const std::string &port) {
    std::vector<std::string> arguments = {TOOL, "--module", MODULE, "--port", port};
    for (int camera = 1; camera <= CAMERAS; ++camera)
        arguments.insert(arguments.end(), {"--address", std::to_string(camera)});
    return arguments;
}

std::string moves() {
    std::string text;
    for (int camera = 1; camera <= CAMERAS; ++camera) text += "@" + std::to_string(camera) + " move 300 0 0\n";
    return text;
}

// Lines that each cost a message on standard error, and no frame.
std::string badLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "x\n";
    return text;
}

// Reads whole frames until the one wanted has come or time is up.
bool readUntilFrame(int fd, const std::string &wanted, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        for (const TimedFrame &frame : readFrames(fd, 1, left))
            if (frame.bytes == wanted) return true;
    }
    return false;
}

TEST(StalledReader, HoldsNeitherTheLineNorTheOrderlyEnd) {
    struct Row {
        const char *stalled;
        bool output, errors;
        std::string laterInput;  // once every camera moves
    };
    const Row rows[] = {
        {"standard output", true, false, ""},
        {"standard error", false, true, badLines(2000)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.stalled) + " unread");
        int master = -1, slave = -1;
        std::string name;
        ASSERT_TRUE(openPortPty(master, slave, name));
        std::vector<std::string> arguments = cameraArguments(name);
        arguments.insert(arguments.end(), {"run", "-"});
        ChildStreams streams;
        streams.openInput = true;
        streams.stalledOutput = row.output;
        streams.stalledErrors = row.errors;
        ChildProcess tool(arguments, nullptr, streams);
        tool.writeInput(moves());
        EXPECT_TRUE(readUntilFrame(master, frameText(address(CAMERAS), "9028C40"), 5s)) << "not every camera moved";
        tool.writeInput(row.laterInput);

        readFrames(master, SIZE_MAX, 1500ms);  // the stalled pipe fills
        const size_t carried = readFrames(master, SIZE_MAX, 2s).size();
        std::printf("frames in two seconds with %s unread: %zu\n", row.stalled, carried);
        EXPECT_GE(carried, LEAST_FRAMES_IN_TWO_SECONDS) << "frames in two seconds";

        const auto signalled = Clock::now();
        tool.signal(endingSignal(SIGTERM));
        std::set<int> stopped;
        while (stopped.size() < CAMERAS && Clock::now() < signalled + CLOSING_BOUND) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(signalled + CLOSING_BOUND - Clock::now());
            for (const TimedFrame &frame : readFrames(master, 1, left))
                for (int camera = 1; camera <= CAMERAS; ++camera)
                    if (frame.bytes == frameText(address(camera), "9028100")) stopped.insert(camera);
        }
        EXPECT_EQ(stopped.size(), static_cast<size_t>(CAMERAS)) << "stops on the line within the closing bound";
        const int status = tool.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(signalled + CLOSING_BOUND - Clock::now(), Clock::duration(0))));
        EXPECT_EQ(status, 130) << "-1: still running "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(CLOSING_BOUND).count()
                               << " ms after SIGTERM";
        close(master);
        close(slave);
    }
}

// What a log line of the tool says, less its time stamp.
std::vector<std::string> logLines(const std::string &output) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(output.substr(at, end - at));
    return lines;
}

TEST(StalledReader, WhatItMissedIsCountedAndSaidOnceItReadsAgain) {
    int master = -1, slave = -1;
    std::string name;
    ASSERT_TRUE(openPortPty(master, slave, name));
    // Far more notes than the pipe and the tool's queue hold, at once.
    constexpr int NOTES = 40000;
    std::string text = "move 300 0 0\n";
    for (int i = 0; i < NOTES; ++i) text += "wait 0\n";
    const std::string script = writeFile("stalled_log", text + "wait 2500\n");
    ChildStreams streams;
    streams.stalledOutput = true;
    ChildProcess tool({TOOL, "--module", MODULE, "--port", name, "run", script}, nullptr, streams);
    std::vector<TimedFrame> frames = readFrames(master, SIZE_MAX, 1s);
    tool.resumeReading();
    ASSERT_EQ(tool.wait(10s), 0) << tool.errors();
    for (const TimedFrame &frame : readFrames(master, SIZE_MAX, 500ms)) frames.push_back(frame);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().bytes, frameText("01", "9028100"));

    std::vector<std::string> lines = logLines(tool.output());
    const std::regex countLine("kvhost: the log fell behind: ([0-9]{1,3}(,[0-9]{3})*) lines? dropped");
    std::vector<size_t> said;
    long long dropped = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(lines[i], match, countLine)) continue;
        said.push_back(i);
        std::string digits = match[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        dropped = std::stoll(digits);
    }
    ASSERT_EQ(said.size(), 1u) << tool.output().substr(0, 300);
    // Every line the tool logged is shown or counted: a note per command, a
    // line per frame on the line.
    EXPECT_EQ(lines.size() - 1 + static_cast<size_t>(dropped), NOTES + 2 + frames.size()) << lines[said[0]];
    // Said once the reader has caught up, while the run goes on.
    EXPECT_LT(said[0], lines.size() - 1) << "said only at the end";
    close(master);
    close(slave);
}

// A reader stalled as the run ends, that reads again within the bound the
// end gives the last writes: it gets the whole log, the part being written
// when the run ended too. The run ends with a burst of notes, far more than
// the stalled pipe's page.
TEST(StalledReader, ThatReadsAgainSoonAfterTheEndGetsTheWholeLog) {
    constexpr int NOTES = 3000;
    std::string text = "move 300 0 0\nstop\n";
    for (int i = 0; i < NOTES; ++i) text += "wait 0\n";
    ChildStreams streams;
    streams.stalledOutput = true;
    ChildProcess tool({TOOL, "--module", MODULE, "run", writeFile("stalled_end", text)}, nullptr, streams);
    std::this_thread::sleep_for(300ms);  // the run is over, its log partly written
    tool.resumeReading();
    ASSERT_EQ(tool.wait(10s), 0) << tool.errors();
    EXPECT_EQ(occurrences(tool.output(), "> wait 0\n"), static_cast<size_t>(NOTES));
    EXPECT_EQ(tool.output().back(), '\n');
}

// The tool with its standard output, or output and error together (2>&1),
// in one pipe that the test reads at a slow, steady pace while the tool runs,
// and reads out once it has exited: what the tool wrote before its end
// arrives, however late.
struct PacedRun {
    std::string output, errors;  // errors empty when shared
    int status = -1;
};
PacedRun runReadSlowly(const std::vector<std::string> &arguments, bool shared, size_t bytesPerSecond,
                       std::chrono::milliseconds signalAfter) {
    PacedRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(shared ? out[1] : err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        setenv("KVHOST_CLOSING_WAIT_MS", "500", 1);
        std::vector<char *> argv;
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::thread errors([&] { run.errors = readBytes(err[0], SIZE_MAX, 30s); });
    constexpr auto SLICE = 50ms;
    const size_t slice = bytesPerSecond * SLICE.count() / 1000;
    const auto started = Clock::now();
    bool signalled = signalAfter.count() == 0;
    int status = 0;
    for (; waitpid(pid, &status, WNOHANG) == 0; std::this_thread::sleep_for(SLICE)) {
        if (!signalled && Clock::now() - started >= signalAfter) signalled = kill(pid, SIGTERM) == 0;
        std::vector<char> chunk(slice);
        const ssize_t got = read(out[0], chunk.data(), chunk.size());
        if (got > 0) run.output.append(chunk.data(), static_cast<size_t>(got));
        if (Clock::now() - started > 30s) kill(pid, SIGKILL);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output += readBytes(out[0], SIZE_MAX, 5s);
    errors.join();
    close(out[0]);
    close(err[0]);
    return run;
}

// A reader far slower than the log, alone on standard output or sharing its
// pipe with standard error, on a line that takes nothing: the end still says
// how many lines the log lost and which camera may still be moving.
TEST(SlowReader, LearnsWhatTheLogLostAndWhatMayStillMove) {
    std::string notes;
    for (int i = 0; i < 40000; ++i) notes += "wait 0\n";  // far more than the tool's queue holds
    const struct {
        const char *what;
        bool shared;
        bool lineHeld;  // the line takes nothing, so the camera's stop cannot reach it
        std::vector<std::string> said;
        int status;
    } rows[] = {
        {"standard output read at 2 KB/s", false, false, {"kvhost: the log fell behind: "}, 0},
        {"2>&1 into one pipe read at 2 KB/s, the line stalled",
         true,
         true,
         {"kvhost: camera 1 may still be moving: the stop did not reach ", "kvhost: the log fell behind: "},
         1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        int master = -1, slave = -1;
        std::string name;
        ASSERT_TRUE(openPortPty(master, slave, name));
        // Held once the camera's motion is on it, so that its stop cannot follow.
        std::thread holder([&, master, slave] {
            if (row.lineHeld && readUntilFrame(master, frameText("01", "9028C40"), 10s)) tcflow(slave, TCOOFF);
        });
        const std::string script = "move 300 0 0\n" + notes + (row.lineHeld ? "wait 20000\n" : "");
        PacedRun run = runReadSlowly({TOOL, "--module", MODULE, "--port", name, "run", writeFile("slow", script)},
                                     row.shared, 2048, row.lineHeld ? 1500ms : 0ms);
        holder.join();
        EXPECT_EQ(run.status, row.status)
            << run.errors << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
        const std::string &said = row.shared ? run.output : run.errors;
        for (const std::string &text : row.said)
            EXPECT_NE(said.find(text), std::string::npos) << text << " in " << said.substr(0, 300);
        close(master);
        close(slave);
    }
}

}  // namespace
