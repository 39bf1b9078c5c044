// The tool run as a user runs it: its path and the module's, frames as text,
// script files, and a run on a pty with the test listening on the other end.
// The same tests run kvhost.exe under wine (tool_under_test.h): its lines are
// COM ports that lead to the test's ptys.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kvdll.h"
#include "tool_under_test.h"

using namespace std::chrono_literals;

const std::string TOOL = toolUnderTest().path;
const std::string MODULE = toolUnderTest().module;
const std::string PARTIAL_MODULE = toolUnderTest().partialModule;

// The signal that ends the tool in order as the test asks: that one natively.
// Wine hands a Windows program only SIGINT, as Ctrl-C to its console handler,
// and ends it at once on the others: under wine every ending is a Ctrl-C.
inline int endingSignal(int signal) { return toolUnderTest().windows() && signal != 0 ? SIGINT : signal; }

// What the system says of a write to a line whose far end has gone: EIO,
// which wine reports to the program as ERROR_NOT_READY.
inline std::string lineGoneReason() { return toolUnderTest().windows() ? "Not ready." : "Input/output error"; }

inline std::string frameText(const std::string &address, const std::string &data) {
    return "\x02"
           "AD" +
           address + ";GC7:" + data + "\x03";
}

inline std::string writeFile(const std::string &name, const std::string &content) {
    std::string path = ::testing::TempDir() + "kvhost_" + name + "_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// The COM port a Windows tool opens to reach the device: COMn in the wine
// prefix, a link to it. Each test program numbers its ports from
// KVHOST_FIRST_COM to KVHOST_LAST_COM, so that programs run at once share no
// name (the tool refuses a port another kvhost holds); the links go when the
// program ends.
inline std::string comPortLinkedTo(const std::string &device) {
    struct Links {
        std::vector<std::string> paths;
        ~Links() {
            for (const std::string &path : paths) unlink(path.c_str());
        }
    };
    static std::mutex lock;
    static Links links;
    static int next = toolUnderTest().firstComPort;
    const char *prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr) {
        ADD_FAILURE() << "WINEPREFIX names no wine prefix for the COM ports of kvhost.exe";
        return "";
    }
    std::lock_guard<std::mutex> guard(lock);
    const int number = next++;
    if (number > toolUnderTest().lastComPort) {
        ADD_FAILURE() << "COM" << number
                      << " is past this program's COM numbers (to KVHOST_LAST_COM=" << toolUnderTest().lastComPort
                      << "): give its row more";
        return "";
    }
    const std::string link = std::string(prefix) + "/dosdevices/com" + std::to_string(number);
    unlink(link.c_str());  // left by a run that was killed
    if (symlink(device.c_str(), link.c_str()) != 0) {
        ADD_FAILURE() << "cannot link " << link << " to " << device << ": " << std::strerror(errno);
        return "";
    }
    links.paths.push_back(link);
    return "COM" + std::to_string(number);
}

// A pty the test holds both ends of, for the tool to open by name as a port
// (--port): the pty's path, or for a Windows tool the COM port linked to it.
// Neither end is inherited, so closing both in the test fails the tool's next
// write, as an adapter pulled out does.
inline bool openPortPty(int &master, int &slave, std::string &name) {
    char path[128] = {};
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) return false;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    name = toolUnderTest().windows() ? comPortLinkedTo(path) : path;
    return !name.empty();
}

// What fillLine writes.
constexpr char FILLER = 'x';
// Fills the line of a pty from openPortPty, from the tool's side, so that the
// tool's next write finds no room until the test reads. The system moves some
// of what waits on to the reading side a while later (later still on a busy
// machine): until that is full too and has stayed full for a while.
inline void fillLine(int slave) {
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    const std::string filler(4096, FILLER);
    constexpr int QUIET_ROUNDS = 10;  // of 20 ms each with no room found
    for (int quiet = 0; quiet < QUIET_ROUNDS; std::this_thread::sleep_for(20ms)) {
        bool wrote = false;
        for (size_t size : {filler.size(), size_t(1)})
            while (write(slave, filler.data(), size) > 0) wrote = true;
        quiet = wrote ? 0 : quiet + 1;
    }
}

// The tool given --pty after its subcommand's arguments, and the test
// listening on the pty it announces (unless told not to open it). Windows has
// no ptys: a Windows tool is given --port and a COM port that leads to a pty
// of the test's own, whose far end the test then listens on.
class PtyRun {
public:
    explicit PtyRun(std::vector<std::string> arguments, const std::string *stdinText = nullptr, bool listen = true,
                    const ChildStreams &streams = {}) {
        arguments.insert(arguments.begin(), {TOOL, "--module", MODULE});
        if (toolUnderTest().windows()) {
            if (openPortPty(master_, slave_, name)) arguments.insert(arguments.end(), {"--port", name});
            tool = std::make_unique<ChildProcess>(arguments, stdinText, streams);
            if (name.empty()) return;
            waitForTheLineSetUp();
            hangUp_ = std::thread([this, pid = tool->pid()] { hangUpOnceGone(pid); });
            if (listen) fd = master_;
            return;
        }
        arguments.push_back("--pty");
        tool = std::make_unique<ChildProcess>(arguments, stdinText, streams);
        std::string line;
        if (tool->readLine(line, 20s) && line.rfind("pty: ", 0) == 0) name = line.substr(5);
        if (!name.empty() && listen) fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyRun() {
        tool.reset();  // killed unless it has exited
        if (hangUp_.joinable()) hangUp_.join();
        if (fd >= 0 && fd != master_) close(fd);
        if (master_ >= 0) close(master_);
    }
    std::unique_ptr<ChildProcess> tool;
    std::string name;
    int fd = -1;

private:
    // As the tool announces its own pty once the line is set up: until the
    // settings have changed from the pty's own and then held a moment (wine
    // sets speed, framing and flow control one call at a time), or the tool
    // has exited.
    void waitForTheLineSetUp() {
        termios initial{}, last{};
        tcgetattr(master_, &initial);
        last = initial;
        auto lastChange = Clock::now();
        bool changed = false;
        for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline && tool->running();) {
            termios now{};
            tcgetattr(master_, &now);
            if (std::memcmp(&now, &last, sizeof now) != 0) {
                last = now;
                lastChange = Clock::now();
                changed = true;
            } else if (changed && Clock::now() - lastChange >= 50ms) {
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    // The test holds the pty's near end while the tool runs (wine may open
    // and close the port more than once) and closes it once the tool has
    // gone: then the far end hangs up, as the tool's own pty does.
    void hangUpOnceGone(pid_t pid) {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
            std::this_thread::sleep_for(2ms);
        close(slave_);
    }
    int master_ = -1, slave_ = -1;  // the test's own pty, for a Windows tool
    std::thread hangUp_;
};

// Whole frames as they come, with when each arrived.
struct TimedFrame {
    std::string bytes;
    Clock::time_point at;
};
inline std::vector<TimedFrame> readFrames(int fd, size_t count, std::chrono::milliseconds timeout) {
    std::vector<TimedFrame> frames;
    auto deadline = Clock::now() + timeout;
    while (frames.size() < count && Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        std::string bytes = readBytes(fd, KVDLL_FRAME_SIZE, left);
        if (bytes.size() != KVDLL_FRAME_SIZE) break;
        frames.push_back({bytes, Clock::now()});
    }
    return frames;
}

// How often a text occurs.
inline size_t occurrences(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}
