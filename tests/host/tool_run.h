// The tool run as a user runs it: its path and the module's, frames as text,
// script files, and a run on a pty with the test listening on the other end.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kvdll.h"

using namespace std::chrono_literals;

const std::string TOOL = KVHOST_PATH;
const std::string MODULE = KVDLL_MODULE_PATH;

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

// A pty the test holds both ends of, for the tool to open by name as a port
// (--port). Neither end is inherited, so closing both in the test fails the
// tool's next write, as an adapter pulled out does.
inline bool openPortPty(int &master, int &slave, std::string &name) {
    char path[128] = {};
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) return false;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    name = path;
    return true;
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
// listening on the pty it announces (unless told not to open it).
class PtyRun {
public:
    explicit PtyRun(std::vector<std::string> arguments, const std::string *stdinText = nullptr, bool listen = true,
                    const ChildStreams &streams = {}) {
        arguments.insert(arguments.begin(), {TOOL, "--module", MODULE});
        arguments.push_back("--pty");
        tool = std::make_unique<ChildProcess>(arguments, stdinText, streams);
        std::string line;
        if (tool->readLine(line, 20s) && line.rfind("pty: ", 0) == 0) name = line.substr(5);
        if (!name.empty() && listen) fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyRun() {
        if (fd >= 0) close(fd);
    }
    std::unique_ptr<ChildProcess> tool;
    std::string name;
    int fd = -1;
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
