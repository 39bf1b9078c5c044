// kvhost keeps the host contract: run through the checking module, in a
// script run, at the keys and from the panel, it gets the same frames on the line and the
// checking module names nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <map>
#include <regex>
#include <thread>

#include "run_program.h"
#include "served_panel.h"
#include "tool_run.h"

namespace {

// A log of the test's own for the tool's run, apart from those of the same
// test run at once from another build; its findings after the run.
class CheckedRun {
public:
    // The process id and the name keep two runs from sharing a log, and a leftover file is deleted
    // so that its findings are not counted. The tool inherits the log's path through the
    // environment, so a CheckedRun has to exist before the tool is started.
    explicit CheckedRun(const std::string &name)
        : log_(::testing::TempDir() + "wvcs850_check_" + name + "_" + std::to_string(getpid()) + ".log") {
        std::remove(log_.c_str());
        setEnvironment("WVCS850_CHECK_LOG", log_);
    }
    std::string log() const { return readWholeFile(log_); }
    // Read this after the tool has ended, when the log is complete. The dot matches no line end,
    // so each match is one finding up to the end of its line; the summary's counts lack the prefix
    // directly before a rule and " in " after it.
    std::vector<std::string> findings() const {
        static const std::regex finding(R"(wvcs850-check: [a-z-]+ in .*)");
        std::string text = log();
        std::vector<std::string> lines;
        for (std::sregex_iterator it(text.begin(), text.end(), finding), end; it != end; ++it)
            lines.push_back(it->str());
        return lines;
    }

private:
    std::string log_;
};

TEST(CheckedKvhost, ARunWithRefreshesGetsTheModulesFramesAndNoFinding) {
    CheckedRun checked("run");
    // The wait of 1200 ms spans the refreshes due at about 500 and 1000 ms, so the pan's frame is
    // expected three times before the stop's.
    std::string script = writeFile("checked_run", "move 300 0 0\nwait 1200\nstop\npress OK\nmove 0 0 5\nmove 0 0 0\n");
    PtyRun run({"run", script, "--address", "4"});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    // The limit of 64 is far above the seven frames expected, so a surplus frame makes the
    // comparison fail instead of staying unread.
    std::vector<TimedFrame> frames = readFrames(run.fd, 64, 15s);
    ASSERT_EQ(run.tool->wait(20s), 0) << run.tool->errors();
    std::vector<std::string> expected = {
        frameText("04", "9028C40"), frameText("04", "9028C40"), frameText("04", "9028C40"), frameText("04", "9028100"),
        frameText("04", "002194A"), frameText("04", "9023000"), frameText("04", "9028000")};
    std::vector<std::string> got;
    for (const TimedFrame &frame : frames) got.push_back(frame.bytes);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(checked.findings(), std::vector<std::string>{}) << checked.log();
    // An empty log would hold no findings either; the summary shows that the checking module
    // really was loaded and unloaded.
    EXPECT_NE(checked.log().find("summary at unload"), std::string::npos) << checked.log();
}

TEST(CheckedKvhost, TheKeysGetNoFinding) {
    CheckedRun checked("interactive");
    std::vector<std::string> arguments = {KVHOST_PATH, "--module", KVDLL_MODULE_PATH, "interactive", "--address", "2"};
    std::vector<char *> argv;
    // The pointers refer to the strings' own storage, so arguments must stay unchanged until
    // execv.
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int terminal = -1;
    winsize size{40, 140, 0, 0};
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        execv(KVHOST_PATH, argv.data());
        // Reached only when execv fails; _exit ends the child without running the test program's
        // exit handlers or going on with its tests.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Collects all output and is never cleared, so a text that has already been shown is found at
    // once; each step below therefore waits for a text of its own.
    std::string screen;
    // Reads the screen until the text shows or the time is up.
    auto shows = [&](const std::string &text) {
        auto deadline = Clock::now() + 10s;
        while (screen.find(text) == std::string::npos && Clock::now() < deadline) {
            pollfd watch{terminal, POLLIN, 0};
            char chunk[4096];
            // The short poll lets the loop look at its deadline even when the tool prints nothing.
            if (poll(&watch, 1, 100) <= 0) continue;
            ssize_t count = read(terminal, chunk, sizeof chunk);
            if (count <= 0) break;
            screen.append(chunk, static_cast<size_t>(count));
        }
        return screen.find(text) != std::string::npos;
    };
    EXPECT_TRUE(shows("last frames:")) << screen;
    ASSERT_EQ(write(terminal, "\x1b[C", 3), 3);
    // The refresh mark makes this wait for the timer, not just for the key's own frame.
    EXPECT_TRUE(shows("camera 02: pan right step 4  (refresh)")) << screen;
    ASSERT_EQ(write(terminal, " ", 1), 1);
    EXPECT_TRUE(shows("camera 02: pan/tilt stop")) << screen;
    ASSERT_EQ(write(terminal, "i", 1), 1);
    EXPECT_TRUE(shows("camera 02: zoom in")) << screen;
    // The zoom is still running here, so quitting has to send a stop first, or the module would be
    // unloaded with the camera moving.
    ASSERT_EQ(write(terminal, "q", 1), 1);
    EXPECT_TRUE(shows("(stop on exit)")) << screen;
    int status = 0;
    // The loop below goes on reading while it waits, so that the tool cannot block on a full
    // terminal as it exits.
    auto deadline = Clock::now() + 10s;
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline) shows("\x01");
    if (Clock::now() >= deadline) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(checked.findings(), std::vector<std::string>{}) << checked.log();
    EXPECT_NE(checked.log().find("summary at unload"), std::string::npos) << checked.log();
}

TEST(CheckedKvhost, ThePanelGetsNoFinding) {
    CheckedRun checked("serve");
    // Port 0 lets the system pick a free port, which is why the address is read back from the tool
    // before the first request.
    PtyRun run({"serve", "--listen", "127.0.0.1:0", "--address", "3"});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->errors();
    ASSERT_EQ(post(panel, "/api/move", moveBody(3, 300))->status, 200);
    // Held past two refreshes by the page's heartbeats, then let go.
    for (int beat = 0; beat < 6; ++beat) {
        ASSERT_EQ(post(panel, "/api/heartbeat", R"({"address":3})")->status, 200);
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(post(panel, "/api/move", moveBody(3, 0))->status, 200);
    ASSERT_EQ(post(panel, "/api/press", R"({"address":3,"button":"OK"})")->status, 200);
    // The pan and its refreshes (as many as the timer's ticks fell in the
    // hold), the stop, the button.
    std::vector<std::string> got;
    // The button's frame is the last one caused, so it ends the reading; the deadline ends it if
    // that frame does not come.
    for (auto deadline = Clock::now() + 10s;
         Clock::now() < deadline && (got.empty() || got.back() != frameText("03", "002194A"));) {
        std::vector<TimedFrame> frames = readFrames(run.fd, 1, 1s);
        if (!frames.empty()) got.push_back(frames.front().bytes);
    }
    run.tool->signal(SIGTERM);
    EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
    // At least the pan, one refresh, the stop and the button.
    ASSERT_GE(got.size(), 4u);
    // Written as i + 2 < size so that nothing is subtracted from an unsigned size; with four
    // frames it checks 0 and 1.
    for (size_t i = 0; i + 2 < got.size(); ++i) EXPECT_EQ(got[i], frameText("03", "9028C40")) << "frame " << i;
    EXPECT_EQ(got[got.size() - 2], frameText("03", "9028100"));
    EXPECT_EQ(got.back(), frameText("03", "002194A"));
    EXPECT_EQ(checked.findings(), std::vector<std::string>{}) << checked.log();
    EXPECT_NE(checked.log().find("summary at unload"), std::string::npos) << checked.log();
}

}  // namespace
