// A ser2net of the test's own: a raw TCP port and a telnet port with the
// com-port option on loopback, both leading to a pty whose far end the test
// holds, as a serial device server leads to its line. ser2net comes from
// Debian's package of that name.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "tool_run.h"

// A loopback port nobody listens on now.
inline int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Whether the process listens on the loopback port, from /proc/net/tcp and
// the process's sockets: another test's ser2net on a port both found free
// must not count.
inline bool listening(pid_t pid, int port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (std::string line; std::getline(table, line);) {
        if (line.find(std::string(wanted) + " 00000000:0000 0A") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string field, inode;
        for (int column = 0; column < 10 && fields >> field; ++column) inode = field;
        const std::string socket = "socket:[" + inode + "]";
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        DIR *fds = opendir(folder.c_str());
        if (fds == nullptr) return false;
        bool found = false;
        for (dirent *entry; !found && (entry = readdir(fds)) != nullptr;) {
            char target[64] = {};
            const std::string path = folder + "/" + entry->d_name;
            found = readlink(path.c_str(), target, sizeof target - 1) > 0 && socket == target;
        }
        closedir(fds);
        return found;
    }
    return false;
}

class Ser2net {
public:
    // The server's line starts with these settings (ser2net's form,
    // 19200e71), so that the com-port option shows in what the tool sets.
    explicit Ser2net(const std::string &lineSettings = "19200e71") : settings_(lineSettings) {
        char path[128] = {};
        if (openpty(&master, &slave_, path, nullptr, nullptr) != 0) return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        device = path;
        // A port found free may be taken by another test before ser2net
        // listens on it: then ser2net ends, and two fresh ports are tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!config_.empty()) unlink(config_.c_str());
            rawPort_ = freeLoopbackPort();
            telnetPort_ = freeLoopbackPort();
            config_ = ::testing::TempDir() + "kvhost_ser2net_" + std::to_string(getpid()) + "_" +
                      std::to_string(rawPort_) + ".yaml";
            std::ofstream(config_) << connection("raw", "tcp", rawPort_)
                                   << connection("telnet", "telnet(rfc2217),tcp", telnetPort_);
            if (start()) break;
        }
    }
    ~Ser2net() {
        server_.reset();
        unlink(config_.c_str());
        if (slave_ >= 0) close(slave_);
        if (master >= 0) close(master);
    }
    // Until both ports listen; false when ser2net is missing or did not start.
    // A server that runs already is left as it is.
    bool start() {
        if (server_ && server_->running() && listens()) return true;
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"ser2net", "-n", "-u", "-P", config_ + ".pid", "-c", config_});
        for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            if (listens()) return true;
            if (!server_->running()) break;
        }
        return false;
    }
    // As a server that loses power: no goodbye to the tool.
    void kill() { server_.reset(); }
    // Lets the line hang up once ser2net closes it too (when the tool has
    // gone), so that a reader of the far end sees its end.
    void releaseLine() {
        if (slave_ >= 0) close(slave_);
        slave_ = -1;
    }
    std::string errors() const { return server_ ? server_->errors() : std::string(); }

    std::string rawUrl() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }
    std::string telnetUrl() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort_); }
    int master = -1;     // the line's far end, where the cameras would be
    std::string device;  // the line as ser2net opens it

private:
    bool listens() const { return listening(server_->pid(), rawPort_) && listening(server_->pid(), telnetPort_); }
    std::string connection(const std::string &name, const std::string &accepter, int port) const {
        return "connection: &" + name + "\n  accepter: " + accepter + ",127.0.0.1," + std::to_string(port) +
               "\n  connector: serialdev," + device + "," + settings_ + ",local\n  options:\n    kickolduser: true\n";
    }
    std::string settings_;
    int slave_ = -1;  // held so that the line stays up while ser2net reopens it
    int rawPort_ = 0, telnetPort_ = 0;
    std::string config_;
    std::unique_ptr<ChildProcess> server_;
};
