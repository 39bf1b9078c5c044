// Interactive mode with a person's terminal played by a pty: keys go in, the
// screen is read back for the frames the keys caused.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Keyboard {
public:
    Keyboard() {
        winsize size{40, 140, 0, 0};
        pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            execl(KVHOST_PATH, KVHOST_PATH, "--module", KVDLL_MODULE_PATH, "interactive", "--address", "2", "--address",
                  "9", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Keyboard() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string &keys) { ASSERT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads the screen until the text shows (after what was seen before).
    bool shows(const std::string &text, std::chrono::milliseconds timeout = 10s) {
        auto deadline = Clock::now() + timeout;
        while (screen_.find(text, seen_) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd watch{terminal_, POLLIN, 0};
            if (poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            ssize_t count = read(terminal_, chunk, sizeof chunk);
            if (count <= 0) return false;
            screen_.append(chunk, static_cast<size_t>(count));
        }
        seen_ = screen_.find(text, seen_);
        return true;
    }

    int exitStatus(std::chrono::milliseconds timeout) {
        auto deadline = Clock::now() + timeout;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) return -1;
            char drain[4096];
            pollfd watch{terminal_, POLLIN, 0};
            if (poll(&watch, 1, 10) > 0 && read(terminal_, drain, sizeof drain) < 0) {}
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &screen() const { return screen_; }

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string screen_;
    size_t seen_ = 0;
};

TEST(HostToolInteractive, KeysDriveTheCamerasAndQuitEndsCleanly) {
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.started());
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    const struct {
        const char *keys;
        const char *shown;
    } steps[] = {
        {"\x1b[C", "camera 02: pan right step 4"},
        {"", "camera 02: pan right step 4  (refresh)"},
        {"\x1b[A", "camera 02: pan right step 4, tilt up step 4"},
        {" ", "camera 02: pan/tilt stop"},
        {"i", "camera 02: zoom in"},
        {"z", "camera 02: zoom stop"},
        {"5", "camera 02: button SOUTH"},
        {"p12\r", "camera 02: preset 12"},
        {"p99\r", "preset 99 is outside 1..64"},
        {"\t\x1b[D", "camera 09: pan left step 4"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.shown);
        keyboard.type(step.keys);
        ASSERT_TRUE(keyboard.shows(step.shown)) << keyboard.screen();
    }
    keyboard.type("q");
    EXPECT_TRUE(keyboard.shows("camera 09: pan/tilt stop  (stop on exit)")) << keyboard.screen();
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

TEST(HostToolInteractive, EverySpeedLevelIsItsOwnStep) {
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.started());
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    keyboard.type("----------------\x1b[C");  // the slowest level, then pan right
    for (int step = 0; step < 16; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) keyboard.type("+");
        ASSERT_TRUE(keyboard.shows("camera 02: pan right step " + std::to_string(step) + "\r\n")) << keyboard.screen();
    }
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

TEST(HostToolInteractive, CtrlCShowsTheStopOnExitAndExits130) {
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.started());
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    keyboard.type("\x1b[B");
    ASSERT_TRUE(keyboard.shows("camera 02: tilt down step 4")) << keyboard.screen();
    keyboard.type("\x03");
    EXPECT_TRUE(keyboard.shows("camera 02: pan/tilt stop  (stop on exit)")) << keyboard.screen();
    EXPECT_EQ(keyboard.exitStatus(10s), 130);
}

}  // namespace
