// A serial line reached through a serial device server: frames over a raw
// TCP stream (tcp://HOST:PORT), or over telnet with the com-port option
// (rfc2217://HOST:PORT), which sets the server's line from the capability
// text and checks its confirmations before anything is sent. Line data is
// escaped as telnet needs; the server's commands and notifications are
// answered or ignored as they come, off the writer's thread, and never
// taken as line data. It does what SerialPort does for the line's writer:
// writes whole frames, waits until they are carried (acknowledged by the
// server where the system can tell), and counts a reset, a close or a
// server that acknowledges nothing for a few seconds as a failed line.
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

#include "common/com_port_negotiation.h"
#include "common/line_settings.h"
#include "common/port_address.h"
#include "common/telnet_stream.h"
#include "platform/byte_input.h"
#include "platform/line_port.h"
#include "platform/serial_port.h"
#include "platform/tcp_connection.h"

class NetworkLine : public ByteReader, public LinePort {
public:
    // Connects, and for rfc2217:// sets the line. Null with a message that
    // says what was tried: "cannot use rfc2217://HOST:PORT: the server
    // refused 9600 baud, 8 data bits, no parity, 1 stop bit: it set 19200
    // baud, not 9600".
    static std::unique_ptr<NetworkLine> open(const PortAddress &address, const LineSettings &settings, PortUse use,
                                             std::string &error);
    ~NetworkLine() override;
    NetworkLine(const NetworkLine &) = delete;
    NetworkLine &operator=(const NetworkLine &) = delete;

    std::string name() const override { return name_; }
    PortState state() const override { return failed_ ? PortState::Failed : PortState::Up; }
    std::string failure() const override;
    // As a serial port's, with the server in the place of the system's
    // queue: until it has acknowledged all but keep bytes.
    bool write(const uint8_t *bytes, size_t length) override;
    bool waitUntilSent(size_t keep) override;
    void beginClosing() override;
    void setClosingWait(std::chrono::milliseconds wait) override;
    bool drain() override;

    // The line data the server passes on (what it reads from its line).
    ReadStatus read(uint8_t *buffer, size_t size, size_t &count, std::string &error) override;

private:
    using Clock = std::chrono::steady_clock;
    NetworkLine(std::unique_ptr<TcpConnection> connection, const PortAddress &address, const LineSettings &settings);
    bool negotiate(std::string &error);
    // Takes what has come: telnet answered, line data appended to data;
    // Closed or Failed with the reason when the link is gone.
    enum class Input { Taken, Closed, Failed };
    Input takeInput(std::vector<uint8_t> &data, std::string &reason);
    // Sends what waits in out_ as far as the socket takes it.
    bool flush(std::string &reason);
    bool outputWaiting();
    void watch();  // the input of a line that is written to
    void fail(const std::string &reason);
    // Whether the bytes waiting have stood still too long (the link is dead)
    // or the end's wait is over; the line is failed then.
    struct Progress {
        std::optional<size_t> last;
        Clock::time_point since;
    };
    bool stuck(Progress &progress, size_t waiting, const char *nothing);
    Clock::time_point closingDeadline();
    bool pastClosingWait();
    std::string closingWaitText() const;

    std::unique_ptr<TcpConnection> connection_;
    std::string name_;
    LineSettings settings_;
    std::optional<ComPortNegotiation> negotiation_;  // rfc2217:// only
    telnet::Reader reader_;
    std::vector<uint8_t> unread_;  // line data that came before read()
    std::mutex outLock_;
    std::vector<uint8_t> out_;  // escaped, not yet taken by the socket
    std::atomic<bool> failed_{false};
    mutable std::mutex failureLock_;
    std::string failure_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> quit_{false};
    mutable std::mutex deadlineLock_;
    std::optional<Clock::time_point> deadline_;
    std::chrono::milliseconds closingWait_{0};
    std::thread watcher_;
};
