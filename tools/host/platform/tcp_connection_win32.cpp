#include <winsock2.h>
// After winsock2.h, which they build on.
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/tcp_connection.h"
#include "platform/win32_text.h"

struct TcpConnection::Socket {
    SOCKET handle;
    explicit Socket(SOCKET socket) : handle(socket) {}
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() { closesocket(handle); }
};

namespace {

using AddressLength = int;

constexpr int SEND_BUFFER_BYTES = 1024;
constexpr ULONG KEEPALIVE_IDLE_MS = 2000, KEEPALIVE_INTERVAL_MS = 1000;

// Winsock is started once, the first time a connection is made, and left
// to the process's end.
bool winsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string lastError() { return systemMessage(static_cast<unsigned long>(WSAGetLastError())); }

void setUp(SOCKET socket) {
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&SEND_BUFFER_BYTES),
               sizeof SEND_BUFFER_BYTES);
    tcp_keepalive keepalive{1, KEEPALIVE_IDLE_MS, KEEPALIVE_INTERVAL_MS};
    DWORD returned = 0;
    WSAIoctl(socket, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned, nullptr, nullptr);
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
}

}  // namespace

const char TcpConnection::CARRIED_MEANS[] = "taken by the system's send buffer";

bool TcpConnection::resolve(const std::string &host, int port, std::vector<Candidate> &found, std::string &error) {
    if (!winsockStarted()) {
        error = "cannot start Winsock: " + lastError();
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) {
        error = "cannot resolve " + host + ": " + lastError();
        return false;
    }
    for (const addrinfo *address = list; address != nullptr; address = address->ai_next) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(address->ai_addr);
        found.push_back(
            {std::vector<uint8_t>(bytes, bytes + address->ai_addrlen), address->ai_family, address->ai_protocol});
    }
    freeaddrinfo(list);
    return true;
}

TcpConnection::TcpConnection(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}

TcpConnection::~TcpConnection() = default;

std::string TcpConnection::candidateText(const Candidate &candidate) {
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    const auto *address = reinterpret_cast<const sockaddr *>(candidate.address.data());
    if (getnameinfo(address, static_cast<AddressLength>(candidate.address.size()), host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return candidate.family == AF_INET6 ? "[" + std::string(host) + "]:" + service : std::string(host) + ":" + service;
}

std::unique_ptr<TcpConnection> TcpConnection::connectTo(const Candidate &candidate, std::chrono::milliseconds timeout,
                                                        std::string &reason) {
    const SOCKET handle = ::socket(candidate.family, SOCK_STREAM, candidate.protocol);
    if (handle == INVALID_SOCKET) {
        reason = lastError();
        return nullptr;
    }
    auto socket = std::make_unique<Socket>(handle);
    setUp(handle);
    if (::connect(handle, reinterpret_cast<const sockaddr *>(candidate.address.data()),
                  static_cast<AddressLength>(candidate.address.size())) == 0)
        return std::unique_ptr<TcpConnection>(new TcpConnection(std::move(socket)));
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        reason = lastError();
        return nullptr;
    }
    WSAPOLLFD watch{handle, POLLOUT, 0};
    const int ready = WSAPoll(&watch, 1, static_cast<INT>(timeout.count()));
    int failure = 0;
    int length = sizeof failure;
    if (ready == 0) failure = WSAETIMEDOUT;
    else if (ready < 0) failure = WSAGetLastError();
    else getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&failure), &length);
    if (failure == 0) return std::unique_ptr<TcpConnection>(new TcpConnection(std::move(socket)));
    reason = systemMessage(static_cast<unsigned long>(failure));
    return nullptr;
}

TcpConnection::Io TcpConnection::send(const uint8_t *bytes, size_t length, size_t &sent, std::string &error) {
    sent = 0;
    const int done = ::send(socket_->handle, reinterpret_cast<const char *>(bytes), static_cast<int>(length), 0);
    if (done > 0) {
        sent = static_cast<size_t>(done);
        return Io::Done;
    }
    if (done < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return Io::Wait;
    error = done == 0 ? "the connection took nothing" : lastError();
    return Io::Failed;
}

TcpConnection::Io TcpConnection::receive(uint8_t *buffer, size_t size, size_t &got, std::string &error) {
    got = 0;
    const int done = ::recv(socket_->handle, reinterpret_cast<char *>(buffer), static_cast<int>(size), 0);
    if (done > 0) {
        got = static_cast<size_t>(done);
        return Io::Done;
    }
    if (done == 0) return Io::Closed;
    if (WSAGetLastError() == WSAEWOULDBLOCK) return Io::Wait;
    error = lastError();
    return Io::Failed;
}

TcpConnection::Readiness TcpConnection::wait(bool sending, std::chrono::milliseconds timeout) {
    WSAPOLLFD watch{socket_->handle, static_cast<SHORT>(POLLRDNORM | (sending ? POLLWRNORM : 0)), 0};
    Readiness readiness;
    if (WSAPoll(&watch, 1, static_cast<INT>(timeout.count())) <= 0) return readiness;
    readiness.readable = (watch.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
    readiness.writable = (watch.revents & (POLLWRNORM | POLLERR)) != 0;
    return readiness;
}

// Winsock tells what waits in the send buffer only through SIO_TCP_INFO
// (Windows 10 1703 on), which wine does not have: with a buffer this small,
// what it took is what counts as carried.
std::optional<size_t> TcpConnection::unacknowledged() const { return std::nullopt; }
