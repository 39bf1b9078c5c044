// A TCP connection to a serial device server, set up for a line that
// carries small frames at its own pace: no Nagle delay (TCP_NODELAY), so a
// stop never waits for an acknowledgement; a small send buffer, so frames
// do not pile up on the way; keepalives and a bound on unacknowledged data
// where the system has them, so a dead link is found within seconds. The
// platform parts are tcp_connection_posix.cpp (BSD sockets, SIOCOUTQ for
// what the server has not acknowledged) and tcp_connection_win32.cpp
// (Winsock, which cannot tell).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TcpConnection {
public:
    // Resolves the host and connects to the first of its addresses that
    // answers, each within the timeout. Null with a message that names what
    // was tried: "cannot resolve NAME: reason", "cannot connect to
    // HOST:PORT (ADDRESS): reason".
    static std::unique_ptr<TcpConnection> connect(const std::string &host, int port, std::chrono::milliseconds timeout,
                                                  std::string &error);
    ~TcpConnection();
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;

    enum class Io { Done, Wait, Closed, Failed };
    // Whatever the socket takes now, without waiting: Done with sent > 0,
    // Wait when it takes nothing, Failed with the system's reason.
    Io send(const uint8_t *bytes, size_t length, size_t &sent, std::string &error);
    // Whatever has come, without waiting: Done with got > 0, Wait when
    // nothing has, Closed when the server closed its end.
    Io receive(uint8_t *buffer, size_t size, size_t &got, std::string &error);
    struct Readiness {
        bool readable = false;  // bytes, the end or an error to receive
        bool writable = false;
    };
    // Until the socket can receive (or send, when asked) or the timeout.
    Readiness wait(bool sending, std::chrono::milliseconds timeout);
    // Bytes sent that the server has not acknowledged yet; none where the
    // system cannot tell.
    std::optional<size_t> unacknowledged() const;
    // What the system can tell of what reached the server, for the manual and
    // messages.
    static const char CARRIED_MEANS[];

    struct Socket;  // the platform's descriptor
    // One address a name resolved to, as the system's sockaddr.
    struct Candidate {
        std::vector<uint8_t> address;
        int family = 0;
        int protocol = 0;
    };

private:
    explicit TcpConnection(std::unique_ptr<Socket> socket);
    // The platform's parts of connect(): the addresses of the name, the
    // address as text ("127.0.0.1:4001", "[::1]:4001"), and one connection
    // within the timeout, or null with the system's reason.
    static bool resolve(const std::string &host, int port, std::vector<Candidate> &found, std::string &error);
    static std::string candidateText(const Candidate &candidate);
    static std::unique_ptr<TcpConnection> connectTo(const Candidate &candidate, std::chrono::milliseconds timeout,
                                                    std::string &reason);
    std::unique_ptr<Socket> socket_;
};
