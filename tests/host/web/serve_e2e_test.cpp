// kvhost serve run as a user runs it, on a pty whose far end the test reads:
// what the panel is asked arrives as the camera's frames, a signal ends the
// run with the stop on the line, a failed line reaches the pages, and what
// cannot listen is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "served_panel.h"
#include "slow_reader.h"

namespace {

const std::string PAN_RIGHT = frameText("01", "9028C80");  // speed 3000: step 8
const std::string PAN_STOP = frameText("01", "9028100");
const std::string MOVE_RIGHT = R"({"address":1,"pan":3000,"tilt":0,"zoom":0})";

TEST(ServeTool, ASignalEndsTheRunWithTheStopOnTheLineAndExit130) {
    for (int signal : {SIGTERM, SIGINT}) {
        if (endingSignal(signal) != signal) continue;  // a Ctrl-C, as SIGINT's row
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        PtyRun run({"serve", "--listen", "127.0.0.1:0"});
        ASSERT_GE(run.fd, 0) << run.tool->errors();
        PanelAddress panel;
        ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->output() << run.tool->errors();
        EXPECT_EQ(panel.host, "127.0.0.1");
        auto moved = post(panel, "/api/move", MOVE_RIGHT);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->status, 200) << moved->body;
        ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);

        run.tool->signal(signal);
        std::string rest = readBytes(run.fd, 4 * KVDLL_FRAME_SIZE, 3s);
        ASSERT_GE(rest.size(), KVDLL_FRAME_SIZE);
        EXPECT_EQ(rest.substr(rest.size() - KVDLL_FRAME_SIZE), PAN_STOP);
        EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
        EXPECT_NE(run.tool->output().find("camera 01: pan/tilt stop  (stop on exit)"), std::string::npos);
        EXPECT_EQ(run.tool->errors(), "");
        EXPECT_FALSE(post(panel, "/api/move", MOVE_RIGHT)) << "the panel outlived the run";
    }
}

// The state letter of /proc/PID/stat: 'T' once stopped by a signal.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    return name == std::string::npos || name + 2 >= text.size() ? '?' : text[name + 2];
}

bool becomes(pid_t pid, char state, std::chrono::milliseconds timeout) {
    for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline; std::this_thread::sleep_for(5ms))
        if (processState(pid) == state) return true;
    return false;
}

// SIGTSTP (Ctrl-Z at the shell that started it) stops the camera, then
// suspends the tool; once continued it says so and goes on: a script with
// its next command, the panel with the camera left stopped.
TEST(SuspendedTool, StopsTheCamerasFirstAndSaysSoOnceContinued) {
    if (toolUnderTest().windows()) GTEST_SKIP() << "Windows has no SIGTSTP";
    const std::string script = writeFile("suspend", "move 3000 0 0\nwait 1500\nmove -3000 0 0\nwait 200\n");
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        std::string afterContinuing;  // the next frame the run sends, or empty for none
        int exitStatus;               // once it ends (serve: on SIGTERM)
    } rows[] = {
        {"run", {"run", script}, frameText("01", "9028880"), 0},
        {"serve", {"serve", "--listen", "127.0.0.1:0"}, "", 130},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ChildStreams job;
        job.ownProcessGroup = true;  // as a shell's job, whatever session the test runs in
        PtyRun run(row.arguments, nullptr, true, job);
        ASSERT_GE(run.fd, 0) << run.tool->errors();
        PanelAddress panel;
        if (row.exitStatus == 130) {
            ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->errors();
            ASSERT_TRUE(post(panel, "/api/move", MOVE_RIGHT));
        }
        ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
        run.tool->signal(SIGTSTP);
        EXPECT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 3s), PAN_STOP);
        ASSERT_TRUE(becomes(run.tool->pid(), 'T', 10s)) << "not suspended";
        run.tool->signal(SIGCONT);
        EXPECT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 2s), row.afterContinuing);
        if (row.exitStatus == 130) run.tool->signal(SIGTERM);
        std::thread listener([&] { readBytes(run.fd, size_t{1} << 20, 8s); });  // the end drains the line
        EXPECT_EQ(run.tool->wait(10s), row.exitStatus) << run.tool->errors();
        listener.join();
        EXPECT_NE(run.tool->output().find("camera 01: pan/tilt stop  (stop for the suspend)"), std::string::npos)
            << run.tool->output();
        EXPECT_NE(run.tool->errors().find("kvhost: continued after a suspend: every camera was stopped first"),
                  std::string::npos)
            << run.tool->errors();
    }
}

// The tool's resident memory in kB, from /proc.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(ServeTool, AFloodOfMovesHoldsUpNoStopAndGrowsNoQueue) {
    // A stop waits for at most one frame of each other busy camera and the
    // frame on the line, then takes its own; 100 ms more for the request and
    // the scheduling of a busy machine. A queue that keeps every stale move
    // holds the stop for seconds.
    constexpr auto STOP_LATENCY_LIMIT = 5 * FRAME_TIME + std::chrono::milliseconds(100);
    constexpr long MEMORY_GROWTH_LIMIT_KB = 24;  // a queue without bound grows by about 60 kB here
    PtyRun run(
        {"serve", "--listen", "127.0.0.1:0", "--address", "1", "--address", "2", "--address", "3", "--address", "4"});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    SlowReader reader(run.fd);
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->errors();
    ASSERT_EQ(post(panel, "/api/move", moveBody(1, 300))->status, 200);

    // Three pages each move their camera about every 10 ms; camera 1's page
    // keeps its lease.
    std::atomic<bool> flooding{true};
    std::atomic<int> refused{0};
    std::vector<std::thread> pages;
    for (int camera = 2; camera <= 4; ++camera)
        pages.emplace_back([&, camera] {
            for (int move = 0; flooding; ++move) {
                auto answer = post(panel, "/api/move", moveBody(camera, move % 2 == 0 ? 300 : -300));
                if (!answer || answer->status != 200) ++refused;
                std::this_thread::sleep_for(10ms);
            }
        });
    pages.emplace_back([&] {
        while (flooding) {
            post(panel, "/api/heartbeat", R"({"address":1})");
            std::this_thread::sleep_for(200ms);
        }
    });
    auto readOutput = [&](std::chrono::milliseconds time) {
        waitForLine(reader, *run.tool, time, [](const std::vector<TimedFrame> &) { return false; });
    };
    // Until the pages' history of recent frames is full.
    readOutput(2500ms);
    const long before = residentKilobytes(run.tool->pid());
    readOutput(2500ms);
    const long after = residentKilobytes(run.tool->pid());
    std::printf("resident memory over 2.5 s of the flood: %ld kB, then %ld kB\n", before, after);

    const std::string stop1 = frameText("01", "9028100");
    const auto asked = Clock::now();
    auto stopped = post(panel, "/api/move", moveBody(1, 0));
    ASSERT_TRUE(stopped && stopped->status == 200);
    const bool onTheLine = waitForLine(reader, *run.tool, 2000ms, [&](const std::vector<TimedFrame> &frames) {
        return lastFrameOf(frames, 1) == stop1;
    });
    flooding = false;
    for (auto &page : pages) page.join();
    ASSERT_TRUE(onTheLine) << "camera 1's stop did not reach the line within 2 s";
    std::vector<TimedFrame> frames = reader.framesSoFar();
    auto stop =
        std::find_if(frames.begin(), frames.end(), [&](const TimedFrame &frame) { return frame.bytes == stop1; });
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(stop->at - asked);
    std::printf("stop latency under the flood: %.1f ms\n", latency.count() / 1000.0);
    EXPECT_LE(latency, STOP_LATENCY_LIMIT);
    EXPECT_EQ(refused, 0) << "a move was refused";
    ASSERT_GT(before, 0);
// Neither AddressSanitizer's quarantine nor ThreadSanitizer's shadow memory
// gives memory back as the tool does.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LE(after - before, MEMORY_GROWTH_LIMIT_KB);
#endif

    run.tool->signal(SIGTERM);
    EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
}

TEST(ServeTool, AFailedLineIsShownToThePagesAndEndsTheRunWithExit1) {
    int master = -1, slave = -1;
    std::string name;
    ASSERT_TRUE(openPortPty(master, slave, name));
    ChildProcess tool({TOOL, "--module", MODULE, "--port", name, "serve", "--listen", "127.0.0.1:0"});
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(tool, panel)) << tool.errors();
    EventStream page(panel.port, panel.token);
    ASSERT_TRUE(page.waitFor("\"type\":\"hello\"")) << page.text();
    ASSERT_TRUE(post(panel, "/api/move", MOVE_RIGHT));
    ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
    ASSERT_TRUE(page.waitFor("camera 01: pan right step 8")) << page.text();

    close(master);  // as an adapter pulled out: the refresh's write fails
    close(slave);
    EXPECT_TRUE(page.waitFor("\"type\":\"line-failed\"")) << page.text();
    EXPECT_EQ(tool.wait(20s), 1) << tool.errors();
    EXPECT_NE(tool.errors().find(std::string("kvhost: writing to ") + name + " failed"), std::string::npos)
        << tool.errors();
}

TEST(ServeTool, APortAlreadyTakenIsRefusedWithExit1) {
    ChildProcess first({TOOL, "--module", MODULE, "serve", "--listen", "127.0.0.1:0"});
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(first, panel)) << first.errors();
    const std::string taken = "127.0.0.1:" + std::to_string(panel.port);
    ChildProcess second({TOOL, "--module", MODULE, "serve", "--listen", taken});
    EXPECT_EQ(second.wait(20s), 1);
    EXPECT_NE(second.errors().find("kvhost: cannot listen on " + taken + ": Address already in use"), std::string::npos)
        << second.errors();
    first.signal(endingSignal(SIGTERM));
    EXPECT_EQ(first.wait(20s), 130) << first.errors();
}

TEST(ServeTool, ListeningOnEveryAddressNamesTheMachinesAddressAndWarnsOfNoTls) {
    ChildProcess tool({TOOL, "--module", MODULE, "serve", "--listen", "0.0.0.0:0"});
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(tool, panel)) << tool.errors();
    EXPECT_NE(panel.host, "0.0.0.0") << "an address a phone cannot open";
    // Any address of the machine reaches it, and the token still decides.
    auto refused =
        httpRequest(panel.port, "GET", "/api/panel", {{"Host", panel.host + ":" + std::to_string(panel.port)}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    auto facts =
        httpRequest(panel.port, "GET", "/api/panel",
                    {{"Host", panel.host + ":" + std::to_string(panel.port)}, {ACCESS_TOKEN_HEADER, panel.token}});
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->status, 200);
    EXPECT_NE(facts->body.find(R"("presetCommands":[{"code":102,"name":"preset"},{"code":103,"name":"preset + 100"}])"),
              std::string::npos)
        << facts->body;
    tool.signal(endingSignal(SIGTERM));
    EXPECT_EQ(tool.wait(20s), 130);
    EXPECT_NE(tool.errors().find("without TLS"), std::string::npos) << tool.errors();
}

TEST(ServeTool, ALeaseStopIsLoggedWithItsCauseAndANotice) {
    PtyRun run({"serve", "--listen", "127.0.0.1:0"});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->output() << run.tool->errors();
    ASSERT_EQ(post(panel, "/api/move", MOVE_RIGHT)->status, 200);
    ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
    // No heartbeat: the lease ends and kvhost sends the stop itself.
    std::string after;
    for (const auto until = Clock::now() + 3s; after.find(PAN_STOP) == std::string::npos && Clock::now() < until;)
        after += readBytes(run.fd, KVDLL_FRAME_SIZE, 100ms);
    ASSERT_NE(after.find(PAN_STOP), std::string::npos) << "no stop when the lease ended";
    run.tool->signal(endingSignal(SIGTERM));
    EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
    EXPECT_NE(run.tool->output().find("camera 01: pan/tilt stop  (lease ended: the page was silent for 1 s)"),
              std::string::npos)
        << run.tool->output();
    EXPECT_NE(run.tool->output().find("camera 1: lease ended: the page was silent for 1 s, stopped"), std::string::npos)
        << run.tool->output();
}

// The token as one run of serve printed it, or empty; its exit code and
// standard error when it did not get so far.
struct TokenRun {
    std::string token;
    int exit = 0;
    std::string errors;
};

TokenRun serveWithTokenFile(const std::string &file) {
    ChildProcess tool({TOOL, "--module", MODULE, "serve", "--listen", "127.0.0.1:0", "--token-file", file});
    PanelAddress panel;
    TokenRun run;
    if (readPanelAddress(tool, panel)) {
        run.token = panel.token;
        tool.signal(endingSignal(SIGTERM));
    }
    run.exit = tool.wait(20s);
    run.errors = tool.errors();
    return run;
}

TEST(ServeTool, ATokenFileKeepsTheTokenAcrossRunsAndOnlyItsOwnerMayReadIt) {
    char folder[] = "/tmp/kvhost-token-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/token";

    const TokenRun first = serveWithTokenFile(file);
    ASSERT_EQ(first.token.size(), 32u) << first.errors;
    EXPECT_NE(first.errors.find("kvhost: a new access token kept in " + file), std::string::npos) << first.errors;
    std::ifstream kept(file);
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, first.token + "\n");
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    if (!toolUnderTest().windows()) EXPECT_EQ(status.st_mode & 0777, 0600u);
    const TokenRun second = serveWithTokenFile(file);
    EXPECT_EQ(second.token, first.token);
    EXPECT_EQ(second.errors.find("a new access token"), std::string::npos) << second.errors;
    std::ofstream(file, std::ios::trunc) << first.token << " \r\n";  // as an editor on Windows saves it
    EXPECT_EQ(serveWithTokenFile(file).token, first.token);

    const struct {
        const char *what;
        std::string content;
        mode_t mode;
        std::string message;
        bool posixOnly;
    } refusals[] = {
        {"no token in it", "not a token\n", 0600, file + " holds no access token", false},
        {"a token cut short", first.token.substr(1) + "\n", 0600, file + " holds no access token", false},
        {"a token in upper case", "00112233445566778899AABBCCDDEEFF\n", 0600, file + " holds no access token", false},
        {"read by the group", first.token + "\n", 0640, file + " may be read by others (mode 0640); chmod 600", true},
        {"read by anyone", first.token + "\n", 0644, file + " may be read by others (mode 0644)", true},
    };
    for (const auto &refusal : refusals) {
        if (refusal.posixOnly && toolUnderTest().windows()) continue;
        SCOPED_TRACE(refusal.what);
        std::ofstream(file, std::ios::trunc) << refusal.content;
        ASSERT_EQ(chmod(file.c_str(), refusal.mode), 0);
        const TokenRun refused = serveWithTokenFile(file);
        EXPECT_EQ(refused.token, "");
        EXPECT_EQ(refused.exit, 2);
        EXPECT_NE(refused.errors.find("kvhost: --token-file: " + refusal.message), std::string::npos) << refused.errors;
    }
    std::remove(file.c_str());
    rmdir(folder);
}

}  // namespace
