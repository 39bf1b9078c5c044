// The panel's HTTP/1.1 server (Boost.Beast over Boost.Asio): one thread
// runs every connection, reads each request within its limits, hands it to
// the handler and writes the answer, and streams events to the pages.
//
// The handler is called on the server's thread and must return quickly; it
// may answer later, from any thread, through the reply it is given (once,
// and not after the server is gone).
// A request that breaks the limits never reaches the handler: it gets 413
// (body), 431 (header), 400 (not HTTP) or 503 (too many connections), and
// the connection is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "http_exchange.h"

struct HttpServerOptions {
    size_t maxBodyBytes = 1024;
    size_t maxHeaderBytes = 8192;
    size_t maxConnections = 32;                         // open at once, event streams included
    std::chrono::milliseconds firstRequestTime{10000};  // from the connection to its first whole request
    std::chrono::milliseconds keepAliveTime{5000};      // an idle connection waits this long for the next one
    std::chrono::milliseconds writeTime{30000};         // a page that reads nothing this long is dropped
    std::chrono::milliseconds eventKeepAlive{5000};     // a comment on a quiet event stream this often
    HeaderList headers;                                 // on every answer
};

using HttpReply = std::function<void(HttpAnswer)>;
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
