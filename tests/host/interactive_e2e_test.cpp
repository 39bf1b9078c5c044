// Interactive mode with a person's terminal played by a pty: keys go in, the
// screen is read back for the frames the keys caused, and where it matters
// the line is a pty of the test's own, read for what the camera got.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_decoder.h"
#include "tool_run.h"

namespace {

// How the tool's terminal is set up.
struct ToolTerminal {
    std::vector<std::string> addresses = {"2", "9"};
    std::string port;  // --port, for a test that reads the line
    unsigned short rows = 40, columns = 140;
    enum class Kind {
        Controlling,     // the tool's controlling terminal, as in a window
        NotControlling,  // only its standard streams, as for a tool started with setsid
        Job,             // the terminal of a job that a small shell started and waits for
    } terminal = Kind::Controlling;
};

// The shell of ToolTerminal::Kind::Job, the tool's parent: it starts the tool in a process
// group of its own in the foreground, says "[job PID]" and "[stopped]" each
// time the job stops, and exits as the job does. Continuing is the test's.
[[noreturn]] void runAsJob(char **argv) {
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        execv(TOOL.c_str(), argv);
        _exit(127);
    }
    char text[32];
    ssize_t ignored =
        write(STDOUT_FILENO, text, static_cast<size_t>(std::snprintf(text, sizeof text, "[job %d]\r\n", job)));
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status))
        ignored = write(STDOUT_FILENO, "[stopped]\r\n", 11);
    (void)ignored;
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

class Keyboard {
public:
    explicit Keyboard(const ToolTerminal &setup = {}) {
        std::vector<std::string> arguments = {TOOL, "--module", MODULE, "interactive"};
        for (const std::string &address : setup.addresses) arguments.insert(arguments.end(), {"--address", address});
        if (!setup.port.empty()) arguments.insert(arguments.end(), {"--port", setup.port});
        std::vector<char *> argv;
        for (std::string &argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        winsize size{setup.rows, setup.columns, 0, 0};
        int slave = -1;
        if (openpty(&terminal_, &slave, nullptr, nullptr, &size) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
            close(slave);
            close(terminal_);
            if (setup.terminal != ToolTerminal::Kind::NotControlling) ioctl(STDIN_FILENO, TIOCSCTTY, 0);
            if (setup.terminal == ToolTerminal::Kind::Job) runAsJob(argv.data());
            execv(TOOL.c_str(), argv.data());
            _exit(127);
        }
        close(slave);
    }
    ~Keyboard() {
        if (job_ > 0 && !exited_) kill(job_, SIGKILL);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        hangUp();
    }
    bool started() const { return pid_ > 0; }
    void signal(int number) const { kill(pid_, number); }
    void type(const std::string &keys) { ASSERT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Closes the terminal, as a window closed.
    void hangUp() {
        if (terminal_ >= 0) close(terminal_);
        terminal_ = -1;
    }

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
        shownEnd_ = seen_ + text.size();
        return true;
    }
    // The rows of the screen drawn up to the end of the text shown last.
    std::vector<std::string> rowsUpToLastShown() const {
        const std::string clear = "\x1b[H\x1b[2J";
        size_t start = screen_.rfind(clear, seen_) + clear.size();
        std::string screen = screen_.substr(start, shownEnd_ - start);
        std::vector<std::string> rows;
        for (size_t at = 0;;) {
            size_t end = screen.find("\r\n", at);
            rows.push_back(screen.substr(at, end - at));
            if (end == std::string::npos) return rows;
            at = end + 2;
        }
    }
    // The tool's process id, from the shell of ToolTerminal::Kind::Job.
    pid_t job() {
        if (job_ <= 0 && shows("[job ") && shows("]")) job_ = std::stoi(screen_.substr(screen_.rfind("[job ") + 5));
        return job_;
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
    pid_t job_ = -1;
    bool exited_ = false;
    std::string screen_;
    size_t seen_ = 0, shownEnd_ = 0;
};

// The line as a pty the test holds and the tool opens as its port; each
// frame is read as its meaning.
class Line {
public:
    Line() { EXPECT_TRUE(openPortPty(master_, slave_, name_)); }
    ~Line() {
        close(master_);
        close(slave_);
    }
    const std::string &name() const { return name_; }
    // From here on the tool's writes wait until the test reads.
    void fill() { fillLine(slave_); }
    // The line takes nothing at all until let go: its output is suspended,
    // as a terminal's by XOFF.
    void hold() { ASSERT_EQ(tcflow(slave_, TCOOFF), 0); }
    void letGo() { ASSERT_EQ(tcflow(slave_, TCOON), 0); }
    // The next frame's meaning, after what fill() wrote; empty when none
    // came in time.
    std::string next(std::chrono::milliseconds timeout = 5s) {
        std::string bytes = readBytes(master_, 1, timeout);
        while (bytes == std::string(1, FILLER)) bytes = readBytes(master_, 1, timeout);
        bytes += readBytes(master_, KVDLL_FRAME_SIZE - bytes.size(), timeout);
        if (bytes.size() != KVDLL_FRAME_SIZE) return "";
        return decodeFrame(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()).meaning;
    }
    // Reads frames until each of these has come, in any order.
    bool carries(std::vector<std::string> meanings, std::chrono::milliseconds timeout = 5s) {
        auto deadline = Clock::now() + timeout;
        while (!meanings.empty() && Clock::now() < deadline) {
            std::string meaning = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            meanings.erase(std::remove(meanings.begin(), meanings.end(), meaning), meanings.end());
        }
        return meanings.empty();
    }

private:
    int master_ = -1, slave_ = -1;
    std::string name_;
};

ToolTerminal onLine(const Line &line, ToolTerminal::Kind terminal = ToolTerminal::Kind::Controlling) {
    ToolTerminal setup;
    setup.port = line.name();
    setup.terminal = terminal;
    return setup;
}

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
    keyboard.type("+-");  // the fastest level stays the last, and one below it is 14
    EXPECT_TRUE(keyboard.shows("speed level 14/15 = 10310")) << keyboard.screen();
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

TEST(HostToolInteractive, TheScreenSaysWhenTheLineIsFull) {
    ToolTerminal setup;
    setup.addresses.clear();
    std::string keys;
    for (int address = 1; address <= 30; ++address) {
        setup.addresses.push_back(std::to_string(address));
        keys += "\x1b[C\t";  // pan right, next camera
    }
    Keyboard keyboard(setup);
    ASSERT_TRUE(keyboard.started());
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    keyboard.type(keys);
    // Under what the chosen camera was told, where it stays while the line is
    // full, not only among the last frames.
    ASSERT_TRUE(keyboard.shows("zoom stopped\r\nline full: 30 cameras moving need 60 frames/s, 9600 baud carries 53; "
                               "each is refreshed every 0.6 s\r\n"))
        << keyboard.screen();
    keyboard.type("q");
    EXPECT_TRUE(keyboard.shows("camera 30: pan/tilt stop  (stop on exit)")) << keyboard.screen();
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

TEST(HostToolInteractive, ASmallWindowShowsTheStateAndTheStopKeyWithoutScrolling) {
    ToolTerminal setup;
    setup.rows = 5;
    setup.columns = 20;
    Keyboard keyboard(setup);
    ASSERT_TRUE(keyboard.started());
    keyboard.type("\x1b[C");
    ASSERT_TRUE(keyboard.shows("now: pan 319")) << keyboard.screen();
    ASSERT_TRUE(keyboard.shows("q quit")) << keyboard.screen();
    std::vector<std::string> rows = keyboard.rowsUpToLastShown();
    ASSERT_EQ(rows.size(), 5u) << keyboard.screen();
    EXPECT_EQ(rows[0], "kvhost interactive -");
    EXPECT_EQ(rows[2], "now: pan 319  tilt 0");
    EXPECT_EQ(rows[3].rfind("space stop all", 0), 0u) << rows[3];
    for (const std::string &row : rows) EXPECT_LE(row.size(), 20u) << row;
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

TEST(HostToolInteractive, CtrlCCtrlBackslashAndSigtermShowTheStopOnExitAndExit130) {
    const struct {
        const char *what;
        const char *keys;
        int signal;  // sent after the keys, or 0
    } rows[] = {
        {"Ctrl-C", "\x03", 0},
        {"Ctrl-\\", "\x1c", 0},
        {"Ctrl-C while a preset is typed", "p1\x03", 0},
        {"SIGTERM while the rest of an escape sequence is awaited", "\x1b", SIGTERM},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Keyboard keyboard;
        ASSERT_TRUE(keyboard.started());
        ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
        keyboard.type("\x1b[B");
        ASSERT_TRUE(keyboard.shows("camera 02: tilt down step 4")) << keyboard.screen();
        keyboard.type(row.keys);
        if (row.signal != 0) keyboard.signal(row.signal);
        EXPECT_TRUE(keyboard.shows("camera 02: pan/tilt stop  (stop on exit)", 5s)) << keyboard.screen();
        EXPECT_EQ(keyboard.exitStatus(10s), 130);
    }
}

TEST(HostToolInteractive, SpaceStopsEveryMovingCamera) {
    Line line;
    Keyboard keyboard(onLine(line));
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    keyboard.type("\x1b[C\t\x1b[C");  // camera 2 pans, then camera 9, which stays chosen
    ASSERT_TRUE(line.carries({"camera 02: pan right step 4", "camera 09: pan right step 4"}));
    keyboard.type(" ");
    EXPECT_TRUE(line.carries({"camera 02: pan/tilt stop", "camera 09: pan/tilt stop"}, 3s));
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

// Whatever the keys before it left unfinished, Space stops.
TEST(HostToolInteractive, SpaceStopsInEveryState) {
    const struct {
        const char *what;
        const char *before;  // typed while the camera pans, some time before Space
        const char *shown;   // on the screen once the keys before have been read
    } rows[] = {
        {"a preset being typed", "p1", "preset: 1_"},
        {"a lone Escape just before", "\x1b", nullptr},
        {"a message on screen", "p99\r", "preset 99 is outside 1..64"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Line line;
        Keyboard keyboard(onLine(line));
        ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
        keyboard.type("\x1b[C");
        ASSERT_TRUE(line.carries({"camera 02: pan right step 4"}));
        keyboard.type(row.before);
        if (row.shown != nullptr) ASSERT_TRUE(keyboard.shows(row.shown)) << keyboard.screen();
        else std::this_thread::sleep_for(50ms);
        keyboard.type(" ");
        EXPECT_TRUE(line.carries({"camera 02: pan/tilt stop"}, 3s));
        keyboard.type("q");
        EXPECT_EQ(keyboard.exitStatus(10s), 0);
    }
}

TEST(HostToolInteractive, KeysItDoesNotKnowSendNothing) {
    Line line;
    Keyboard keyboard(onLine(line));
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    // Shift-Up, Ctrl-Right, F5, F1, Alt-5, Shift-Tab, and 8 and 9 past the
    // module's seven buttons; then tilt down.
    keyboard.type("\x1b[1;2A\x1b[1;5C\x1b[15~\x1bOP\x1b"
                  "5\x1b[Z89\x1b[B");
    EXPECT_EQ(line.next(), "camera 02: tilt down step 4");
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

TEST(HostToolInteractive, ASuspendStopsTheCamerasFirstAndTheTerminalIsRawAgainAfter) {
    struct Row {
        const char *what;
        bool fromOutside;  // SIGTSTP, else Ctrl-Z
        bool lineFull;     // the line takes nothing until the tool is stopped
        const char *told;
    };
    const Row rows[] = {
        {"Ctrl-Z", false, false, "camera 2 stopped for the suspend"},
        {"SIGTSTP", true, false, "camera 2 stopped for the suspend"},
        {"Ctrl-Z on a full line", false, true,
         "camera 2 told to stop for the suspend; the line had not taken the stop yet"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Line line;
        Keyboard keyboard(onLine(line, ToolTerminal::Kind::Job));
        const pid_t tool = keyboard.job();
        ASSERT_GT(tool, 0) << keyboard.screen();
        ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
        keyboard.type("\x1b[C");
        ASSERT_TRUE(line.carries({"camera 02: pan right step 4"}));
        if (row.lineFull) line.fill();
        if (row.fromOutside) kill(tool, SIGTSTP);
        else keyboard.type("\x1a");
        ASSERT_TRUE(keyboard.shows("[stopped]", 5s)) << keyboard.screen();
        // The tool is stopped: what the line carries now went out before; on
        // a full line the stop waits in the tool until it is continued.
        if (!row.lineFull) EXPECT_TRUE(line.carries({"camera 02: pan/tilt stop"}, 2s));
        kill(tool, SIGCONT);
        if (row.lineFull) EXPECT_TRUE(line.carries({"camera 02: pan/tilt stop"}, 2s));
        EXPECT_TRUE(keyboard.shows(row.told)) << keyboard.screen();
        keyboard.type("\x1b[D");  // acts without Enter
        EXPECT_TRUE(line.carries({"camera 02: pan left step 4"}, 3s));
        keyboard.type("q");
        EXPECT_EQ(keyboard.exitStatus(10s), 0);
    }
}

// Keys that came in the same read as Ctrl-Z were meant before the suspend,
// if at all: once continued, the camera stays as the suspend left it.
TEST(HostToolInteractive, KeysReadWithCtrlZAreDropped) {
    Line line;
    Keyboard keyboard(onLine(line, ToolTerminal::Kind::Job));
    const pid_t tool = keyboard.job();
    ASSERT_GT(tool, 0) << keyboard.screen();
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    keyboard.type("\x1a\x1b[C\x1b[A");
    ASSERT_TRUE(keyboard.shows("[stopped]", 5s)) << keyboard.screen();
    kill(tool, SIGCONT);
    keyboard.type("i");  // a key pressed after fg acts, and first
    EXPECT_EQ(line.next(), "camera 02: zoom in");
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
}

// A camera's actions wait on a line that takes nothing; past as many as the
// line holds, a key for another is refused and the screen says why.
TEST(HostToolInteractive, AnActionTheLineHasNoRoomForIsRefusedAndSaysSo) {
    Line line;
    Keyboard keyboard(onLine(line));
    ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
    line.hold();
    const std::string busy = "line busy: camera 2 still has commands waiting; press again in a moment";
    // The first press's first frame is taken by the line's writer, which
    // then waits in its write for good; every frame after it waits in the
    // tool: four, then the presses and the preset are refused.
    keyboard.type("1");
    std::this_thread::sleep_for(300ms);
    keyboard.type("1111p7\r");
    EXPECT_TRUE(keyboard.shows(busy)) << keyboard.screen();
    keyboard.type("1");
    EXPECT_TRUE(keyboard.shows(busy)) << keyboard.screen();
    line.letGo();
    EXPECT_TRUE(
        line.carries({"camera 02: button OPEN_CLOSE_MENU (open)", "camera 02: button OPEN_CLOSE_MENU (close)"}));
    keyboard.type("q");
    EXPECT_EQ(keyboard.exitStatus(10s), 0);
    EXPECT_EQ(keyboard.screen().find("preset 7"), std::string::npos) << "the refused preset was sent";
}

// Closed while a camera pans, and closed with nothing to redraw: the tool
// neither fails on the screen it can no longer draw nor waits for keys for
// ever.
TEST(HostToolInteractive, AHangUpEndsTheRunWithTheStopAndExit130) {
    for (bool panning : {true, false}) {
        SCOPED_TRACE(panning ? "panning" : "still");
        Line line;
        Keyboard keyboard(onLine(line, ToolTerminal::Kind::NotControlling));
        ASSERT_TRUE(keyboard.shows("last frames:")) << keyboard.screen();
        if (panning) {
            keyboard.type("\x1b[C");
            ASSERT_TRUE(line.carries({"camera 02: pan right step 4"}));
        }
        keyboard.hangUp();
        if (panning) EXPECT_TRUE(line.carries({"camera 02: pan/tilt stop"}));
        EXPECT_EQ(keyboard.exitStatus(5s), 130);
    }
}

}  // namespace
