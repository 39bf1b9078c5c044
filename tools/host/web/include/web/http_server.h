// The panel's HTTP/1.1 server (Boost.Beast over Boost.Asio): one thread
// runs every connection, reads each request within its limits, hands it to
// the handler and writes the answer, and streams events to the pages.
//
// The handler is called on the server's thread and must return quickly; it
// may answer later, from any thread, through the reply it is given (once,
// and not after the server is gone).
// A request that breaks the limits never reaches the handler: it gets 413
// (body), 431 (header), 400 (not HTTP, or a transfer coding other than
// chunked alone), 501 (one unknown transfer coding) or 503 (too many
// connections).
// Every answer of status 400 or more ends its connection.
//
// Who holds the connections: a connection is admitted once the handler says
// so for one of its requests (HttpReply::admit, as when it carried the
// access token), and is then kept for as long as its client keeps it
// (keepAliveTime between requests). Until then it is silent while nothing
// of a request has come (at most maxSilentConnections, each new one closing
// the silent one that waited longest), and talking once its request begins
// (at most maxUnadmittedConnections; a new talker closes the one whose
// request began longest ago, unless that one is being answered). A
// connection without the token must send each request whole within
// firstRequestTime. So sockets held open, headers sent slowly or refused
// requests repeated, however fast they reconnect, close each other and
// never a request that has come whole, nor a connection that showed the
// token. Only an admitted connection may carry an event stream. Admitted
// and talking connections are at most maxConnections; a request that finds
// every one of those places admitted gets 503.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "web/http_exchange.h"

struct HttpServerOptions {
    size_t maxBodyBytes = 1024;
    size_t maxHeaderBytes = 8192;
    size_t maxConnections = 32;                        // admitted or talking at once, event streams included
    size_t maxUnadmittedConnections = 8;               // of those, not admitted, a request coming (at least 1)
    size_t maxSilentConnections = 128;                 // besides those: not admitted, nothing sent (at least 1)
    std::chrono::milliseconds firstRequestTime{2000};  // a connection not admitted: to each whole request
    std::chrono::milliseconds keepAliveTime{600000};   // an admitted connection waits this long for the next one
    std::chrono::milliseconds writeTime{30000};        // a page that reads nothing this long is dropped
    std::chrono::milliseconds eventKeepAlive{5000};    // a comment on a quiet event stream this often
    HeaderList headers;                                // on every answer
    // The answer to a request the server refuses itself (413, 431, 400,
    // 503, and 500 for an event stream on a connection not admitted), in
    // the caller's form; without it, the message as plain text.
    std::function<HttpAnswer(int status, const std::string &message)> refusal;
    // The event that tells a page how many events its stream lost (it read
    // too slowly); without it, the loss goes untold.
    std::function<std::string(size_t count)> droppedEvents;
};

// How the handler answers one request, and tells the server that the
// request's connection is admitted (before the answer, from any thread).
// Named apart from the tests' HttpReply, the answer as a client reads it,
// which is linked into the same test programs.
class HttpServerReply {
public:
    HttpServerReply() = default;
    HttpServerReply(std::function<void(HttpAnswer)> answer, std::function<void()> admit)
        : answer_(std::move(answer)), admit_(std::move(admit)) {}

    void operator()(HttpAnswer answer) const { answer_(std::move(answer)); }
    void admit() const {
        if (admit_) admit_();
    }

private:
    std::function<void(HttpAnswer)> answer_;
    std::function<void()> admit_;
};
using HttpReply = HttpServerReply;

struct HttpServerState;
using HttpHandler = std::function<void(HttpRequest, HttpReply)>;

class HttpServer {
public:
    HttpServer(HttpServerOptions options, HttpHandler handler);
    ~HttpServer();  // stop()
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds the address (port 0: any free one); false with the reason.
    bool listen(const std::string &host, int port, std::string &error);
    int port() const;
    // Starts the server's thread; call after listen().
    void start();
    // Closes the listener and every connection and joins the thread.
    void stop();

private:
    std::unique_ptr<HttpServerState> state_;
};
