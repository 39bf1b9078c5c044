// A serial line reached through a serial device server: frames over a raw
// TCP stream (tcp://HOST:PORT), or over telnet with the com-port option
// (rfc2217://HOST:PORT), which sets the server's line from the capability
// text and checks its confirmations before anything is sent. Line data is
// escaped as telnet needs; the server's commands and notifications are
// answered or ignored as they come, off the writer's thread, and never
// taken as line data.
//
// A reset, a close, or a server that takes or acknowledges nothing for a
// few seconds takes the link down. With reconnection (the default) the
// port is Reconnecting from then on: what is written meanwhile is not
// carried, and the link is made again, and the line set again, with a
// growing wait between tries (up to about 5 s); each new link counts one
// more in links(). Without it the port has failed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/line_settings.h"
#include "common/port_address.h"
#include "platform/byte_input.h"
#include "platform/closing_deadline.h"
#include "platform/line_port.h"
#include "platform/serial_port.h"

class NetworkLine : public ByteReader, public LinePort {
public:
    // Connects, and for rfc2217:// sets the line. Null with a message that
    // says what was tried: "cannot use rfc2217://HOST:PORT: the server
    // refused 9600 baud, 8 data bits, no parity, 1 stop bit: it set 19200
    // baud, not 9600".
    static std::unique_ptr<NetworkLine> open(const PortAddress &address, const LineSettings &settings, PortUse use,
                                             bool reconnect, std::string &error);
    ~NetworkLine() override;
    NetworkLine(const NetworkLine &) = delete;
    NetworkLine &operator=(const NetworkLine &) = delete;

    std::string name() const override { return name_; }
    PortState state() const override { return state_; }
    // Why the port failed, or why the link went down while Reconnecting.
    std::string failure() const override;
    bool changesWhileIdle() const override { return true; }
    // The links made so far: 1 until the first reconnection.
    unsigned links() const { return links_; }
    // As a serial port's, with the server in the place of the system's
    // queue: until it has acknowledged all but keep bytes.
    bool write(const uint8_t *bytes, size_t length) override;
    bool waitUntilSent(size_t keep) override;
    void beginClosing() override;
    void setClosingWait(std::chrono::milliseconds wait) override;
    bool drain() override;

    // The line data the server passes on (what it reads from its line).
    ReadStatus read(uint8_t *buffer, size_t size, size_t &count, std::string &error) override;

    struct Link;  // one connection, its telnet state and what waits to go out

private:
    using Clock = std::chrono::steady_clock;
    NetworkLine(const PortAddress &address, const LineSettings &settings, bool reconnect);
    std::shared_ptr<Link> connect(std::chrono::milliseconds wait, std::string &error) const;
    std::shared_ptr<Link> current() const;
    // The link went down: Reconnecting, or Failed without reconnection.
    void down(const std::shared_ptr<Link> &link, const std::string &reason);
    void watch();  // the input of a line that is written to, and its reconnection
    void fail(const std::string &reason);
    Clock::time_point closingDeadline();
    bool pastClosingWait();
    // Whether the bytes waiting have stood still too long (the link is
    // down) or the end's wait is over (the port failed).
    struct Progress {
        std::optional<size_t> last;
        Clock::time_point since;
    };
    bool stuck(const std::shared_ptr<Link> &link, Progress &progress, size_t waiting, const char *nothing);

    PortAddress address_;
    std::string name_;
    LineSettings settings_;
    bool reconnect_;
    mutable std::mutex linkLock_;
    std::shared_ptr<Link> link_;
    std::vector<uint8_t> unread_;  // line data that came before read()
    std::atomic<PortState> state_{PortState::Up};
    std::atomic<unsigned> links_{0};
    mutable std::mutex failureLock_;
    std::string failure_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> quit_{false};
    ClosingDeadline closingWait_;
    std::thread watcher_;
};
