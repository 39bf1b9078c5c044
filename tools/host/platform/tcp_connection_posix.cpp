#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/tcp_connection.h"

struct TcpConnection::Socket {
    int fd;
    explicit Socket(int descriptor) : fd(descriptor) {}
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() { close(fd); }
};

namespace {

using AddressLength = socklen_t;

// Room for a few frames: what the server has not taken waits in the tool.
constexpr int SEND_BUFFER_BYTES = 1024;
// A link whose server acknowledges nothing for this long is dead, and so is
// an idle one that answers no keepalive for about as long.
constexpr unsigned int UNACKNOWLEDGED_MS = 3000;
constexpr int KEEPALIVE_IDLE_S = 2, KEEPALIVE_INTERVAL_S = 1, KEEPALIVE_PROBES = 2;

void setUp(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SEND_BUFFER_BYTES, sizeof SEND_BUFFER_BYTES);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef __linux__
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &UNACKNOWLEDGED_MS, sizeof UNACKNOWLEDGED_MS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KEEPALIVE_IDLE_S, sizeof KEEPALIVE_IDLE_S);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KEEPALIVE_INTERVAL_S, sizeof KEEPALIVE_INTERVAL_S);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KEEPALIVE_PROBES, sizeof KEEPALIVE_PROBES);
#endif
}

}  // namespace

#ifdef __linux__
const char TcpConnection::CARRIED_MEANS[] = "acknowledged by the server";
#else
const char TcpConnection::CARRIED_MEANS[] = "taken by the system's send buffer";
#endif

bool TcpConnection::resolve(const std::string &host, int port, std::vector<Candidate> &found, std::string &error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (resolved != 0) {
        error =
            "cannot resolve " + host + ": " + (resolved == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(resolved));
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
    const int fd = socket(candidate.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, candidate.protocol);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    auto socket = std::make_unique<Socket>(fd);
    setUp(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(candidate.address.data()),
                  static_cast<AddressLength>(candidate.address.size())) == 0)
        return std::unique_ptr<TcpConnection>(new TcpConnection(std::move(socket)));
    if (errno != EINPROGRESS) {
        reason = std::strerror(errno);
        return nullptr;
    }
    pollfd watch{fd, POLLOUT, 0};
    int ready = 0;
    do ready = poll(&watch, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    int failure = 0;
    socklen_t length = sizeof failure;
    if (ready == 0) failure = ETIMEDOUT;
    else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
    if (failure == 0) return std::unique_ptr<TcpConnection>(new TcpConnection(std::move(socket)));
    reason = std::strerror(failure);
    return nullptr;
}

TcpConnection::Io TcpConnection::send(const uint8_t *bytes, size_t length, size_t &sent, std::string &error) {
    sent = 0;
    while (true) {
        const ssize_t done = ::send(socket_->fd, bytes, length, MSG_NOSIGNAL);
        if (done > 0) {
            sent = static_cast<size_t>(done);
            return Io::Done;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::Wait;
        error = done == 0 ? "the connection took nothing" : std::strerror(errno);
        return Io::Failed;
    }
}

TcpConnection::Io TcpConnection::receive(uint8_t *buffer, size_t size, size_t &got, std::string &error) {
    got = 0;
    while (true) {
        const ssize_t done = ::recv(socket_->fd, buffer, size, 0);
        if (done > 0) {
            got = static_cast<size_t>(done);
            return Io::Done;
        }
        if (done == 0) return Io::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::Wait;
        error = std::strerror(errno);
        return Io::Failed;
    }
}

TcpConnection::Readiness TcpConnection::wait(bool sending, std::chrono::milliseconds timeout) {
    pollfd watch{socket_->fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    Readiness readiness;
    if (poll(&watch, 1, static_cast<int>(timeout.count())) <= 0) return readiness;
    readiness.readable = (watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    readiness.writable = (watch.revents & (POLLOUT | POLLERR)) != 0;
    return readiness;
}

std::optional<size_t> TcpConnection::unacknowledged() const {
#ifdef __linux__
    int waiting = 0;
    if (ioctl(socket_->fd, SIOCOUTQ, &waiting) == 0 && waiting >= 0) return static_cast<size_t>(waiting);
#endif
    return std::nullopt;
}
