// A small HTTP client for the panel's tests: one request on a connection of
// its own, and a page's event stream read on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "web/http_exchange.h"

struct HttpReply {
    int status = 0;
    std::string body;
    HeaderList headers;

    std::string header(const std::string &name) const;  // the first of that name, or empty
};

// Sends Host "127.0.0.1:PORT" unless headers name another, and a
// Content-Type when contentType is not empty. Empty when the connection
// failed or no whole answer came within the timeout.
std::optional<HttpReply> httpRequest(int port, const std::string &method, const std::string &target,
                                     const HeaderList &headers, const std::string &body = "",
                                     const std::string &contentType = "",
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The raw bytes sent, the answer as it came, for what a well-behaved
// client cannot send.
std::string rawExchange(int port, const std::string &bytes,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A connection the test keeps open across what it sends, reading all the
// while, to see what the server answers and when it closes.
class HeldConnection {
public:
    explicit HeldConnection(int port);  // connected, or closed at once
    ~HeldConnection();
    HeldConnection(const HeldConnection &) = delete;
    HeldConnection &operator=(const HeldConnection &) = delete;

    void send(const std::string &bytes);
    // True once what was read past its first skipped bytes holds piece,
    // within timeout.
    bool waitFor(const std::string &piece, size_t skipped = 0,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // True once the server has closed the connection, within timeout.
    bool closedWithin(std::chrono::milliseconds timeout);
    const std::string &received() const;

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
};

class EventStream {
public:
    EventStream(int port, const std::string &token);  // shown as a page shows it
    ~EventStream();
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    // True once the body read so far holds piece, within timeout.
    bool waitFor(const std::string &piece, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    std::string text();

private:
    struct Reader;
    std::shared_ptr<Reader> reader_;
    std::thread thread_;
};
