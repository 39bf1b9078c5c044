#include "web/http_server.h"

#include <algorithm>
#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/listen_socket.h"

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::beast::buffers_to_string;
using boost::system::error_code;

namespace {

// Unread bytes at close make the system reset the connection, which can
// destroy an answer not yet read; a closing connection reads on for a while.
constexpr size_t DRAIN_LIMIT = size_t{64} * 1024;
constexpr std::chrono::milliseconds DRAIN_TIME{1000};
constexpr std::chrono::milliseconds ACCEPT_RETRY{50};
constexpr size_t BUFFER_SLACK = size_t{16} * 1024;

HttpAnswer errorAnswer(const HttpServerOptions &options, int status, const std::string &message) {
    if (options.refusal) return options.refusal(status, message);
    return {status, "text/plain; charset=utf-8", message + "\n", {}, nullptr, nullptr};
}

class Connection;

}  // namespace

struct HttpServerState {
    // Which count a connection is in; an evicted one is in none, though it
    // may not be gone yet.
    enum class Standing { Unadmitted, Admitted, Refusing, Evicted };
    struct Slot {
        std::weak_ptr<Connection> connection;
        Standing standing;
    };

    HttpServerOptions options;
    HttpHandler handler;

    // Taken on the server's thread and wherever a connection ends (the last
    // owner of one may be a reply on another thread); never across I/O.
    std::mutex connectionsLock;
    std::map<uint64_t, Slot> connections;  // by age: the ids only grow
    uint64_t nextId = 0;
    size_t unadmittedCount = 0;
    size_t admittedCount = 0;
    size_t refusingCount = 0;  // connections that only get the 503

    // The context goes before everything its pending handlers touch.
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer acceptRetry{io};
    std::thread thread;
    int boundPort = 0;

    HttpServerState(HttpServerOptions options_, HttpHandler handler_)
        : options(std::move(options_)), handler(std::move(handler_)) {
        options.maxUnadmittedConnections = std::max<size_t>(1, options.maxUnadmittedConnections);
    }

    void accept();
    // The new connection's id and standing (none: no room even to refuse),
    // and the connection that makes room for it.
    std::optional<Standing> placeNewConnection(uint64_t &id, std::shared_ptr<Connection> &evicted);
    bool admit(uint64_t id);
    void release(uint64_t id);
    void closeAll();
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServerState &server, tcp::socket socket, uint64_t id)
        : server_(server),
          socket_(std::move(socket)),
          deadline_(server.io),
          keepAlive_(server.io),
          buffer_(server.options.maxHeaderBytes + server.options.maxBodyBytes + BUFFER_SLACK),
          id_(id) {}

    ~Connection() {
        if (events_) hub_->unsubscribe(events_);
        server_.release(id_);
    }

    void start(bool serving) {
        if (serving) readRequest();
        else
            refuse(503,
                   "too many connections are open (at most " + std::to_string(server_.options.maxConnections) + ")");
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        server_.release(id_);
        error_code ignored;
        socket_.close(ignored);
        deadline_.cancel();
        keepAlive_.cancel();
        if (events_) {
            hub_->unsubscribe(events_);
            events_.reset();
        }
    }

private:
    using Duration = std::chrono::steady_clock::duration;

    void armDeadline(Duration timeout) {
        deadline_.expires_after(timeout);
        std::weak_ptr<Connection> weak = shared_from_this();
        deadline_.async_wait([weak](error_code error) {
            if (error) return;
            if (auto self = weak.lock()) self->close();
        });
    }

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(server_.options.maxHeaderBytes));
        parser_->body_limit(server_.options.maxBodyBytes);
        armDeadline(admitted_ ? server_.options.keepAliveTime : server_.options.firstRequestTime);
        auto self = shared_from_this();
        http::async_read(socket_, buffer_, *parser_, [self](error_code error, size_t) { self->onRequest(error); });
    }

    void onRequest(error_code error) {
        deadline_.cancel();
        if (closed_) return;
        if (error == http::error::body_limit)
            return refuse(413, "the body is larger than " + std::to_string(server_.options.maxBodyBytes) + " bytes");
        if (error == http::error::header_limit || error == http::error::buffer_overflow)
            return refuse(431,
                          "the header is larger than " + std::to_string(server_.options.maxHeaderBytes) + " bytes");
        if (error == http::error::end_of_stream || error == http::error::partial_message) return close();
        if (error && error.category() == http::make_error_code(http::error::bad_method).category())
            return refuse(400, "not a well-formed HTTP request (" + error.message() + ")");
        if (error) return close();

        http::request<http::string_body> message = parser_->release();
        parser_.reset();
        version_ = message.version();
        HttpRequest request;
        request.method = std::string(message.method_string());
        std::string target(message.target());
        size_t question = target.find('?');
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        if (request.path.empty() || request.path[0] != '/')
            return refuse(400, "the request target must be a path starting with '/'");
        const bool keepAlive = message.keep_alive();
        request.headers = std::move(static_cast<http::fields &>(message));
        request.body = std::move(message.body());

        awaitingAnswer_ = true;
        auto self = shared_from_this();
        auto send = [self, keepAlive](HttpAnswer answer) {
            net::post(self->server_.io, [self, keepAlive, answer = std::move(answer)]() mutable {
                self->answer(std::move(answer), keepAlive);
            });
        };
        auto admit = [self] { net::dispatch(self->server_.io, [self] { self->admit(); }); };
        server_.handler(std::move(request), HttpReply(std::move(send), std::move(admit)));
    }

    void admit() {
        if (!closed_ && !admitted_) admitted_ = server_.admit(id_);
    }

    void answer(HttpAnswer answer, bool keepAlive) {
        if (closed_ || !awaitingAnswer_) return;
        awaitingAnswer_ = false;
        if (answer.hub && answer.events) {
            if (admitted_) return openEvents(std::move(answer));
            answer.hub->unsubscribe(answer.events);
            answer = errorAnswer(server_.options, 500, "an event stream needs an admitted connection");
        }
        // A refusal ends the connection: a client that is refused cannot
        // stay on to be refused again.
        keepAlive = keepAlive && answer.status < 400;

        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(version_);
        response->result(static_cast<unsigned>(answer.status));
        for (const auto &header : server_.options.headers) response->set(header.first, header.second);
        for (const auto &header : answer.headers) response->insert(header.first, header.second);
        if (!answer.contentType.empty()) response->set(http::field::content_type, answer.contentType);
        response->body() = std::move(answer.body);
        response->keep_alive(keepAlive);
        response->prepare_payload();

        armDeadline(server_.options.writeTime);
        auto self = shared_from_this();
        http::async_write(socket_, *response, [self, response, keepAlive](error_code error, size_t) {
            self->deadline_.cancel();
            if (error || self->closed_) return self->close();
            if (keepAlive) self->readRequest();
            else self->drainAndClose();
        });
    }

    // An answer to a request that never reaches the handler; the
    // connection ends after it.
    void refuse(int status, const std::string &message) {
        awaitingAnswer_ = true;
        answer(errorAnswer(server_.options, status, message), false);
    }

    void drainAndClose() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        armDeadline(DRAIN_TIME);
        drain();
    }

    void drain() {
        auto self = shared_from_this();
        socket_.async_read_some(net::buffer(scratch_), [self](error_code error, size_t length) {
            self->drained_ += length;
            if (error || self->closed_ || self->drained_ > DRAIN_LIMIT) return self->close();
            self->drain();
        });
    }

    // The event stream: a chunked answer that ends only with the hub or the
    // page, written on this thread whenever the hub wakes it.
    void openEvents(HttpAnswer answer) {
        hub_ = answer.hub;
        events_ = std::move(answer.events);
        chunked_ = version_ >= 11;

        http::response<http::empty_body> head{http::status::ok, version_};
        for (const auto &header : server_.options.headers) head.set(header.first, header.second);
        for (const auto &header : answer.headers) head.insert(header.first, header.second);
        head.set(http::field::content_type, "text/event-stream");
        head.keep_alive(false);
        if (chunked_) head.chunked(true);
        std::ostringstream text;
        text << head.base();
        pendingHead_ = text.str();

        std::weak_ptr<Connection> weak = shared_from_this();
        net::io_context &io = server_.io;
        hub_->attach(events_, [weak, &io] {
            net::post(io, [weak] {
                if (auto self = weak.lock()) self->flushEvents();
            });
        });
        watchForHangUp();
        flushEvents();
    }

    void flushEvents() {
        if (closed_ || !events_) return;
        if (writing_) {
            flushWanted_ = true;
            return;
        }
        EventHub::Batch batch = hub_->take(events_);
        std::string text;
        if (!pendingHead_.empty()) text = "retry: 1000\n";
        if (batch.dropped > 0 && server_.options.droppedEvents)
            text += "data: " + server_.options.droppedEvents(batch.dropped) + "\n\n";
        for (const std::string &event : batch.events) text += "data: " + event + "\n\n";
        if (text.empty() && !batch.closed) return;
        writeEvents(text, batch.closed);
    }

    void writeEvents(const std::string &text, bool last) {
        outgoing_ = std::move(pendingHead_);
        pendingHead_.clear();
        if (!text.empty()) outgoing_ += chunked_ ? buffers_to_string(http::make_chunk(net::buffer(text))) : text;
        if (last && chunked_) outgoing_ += buffers_to_string(http::make_chunk_last());
        writing_ = true;
        keepAlive_.cancel();
        armDeadline(server_.options.writeTime);
        auto self = shared_from_this();
        net::async_write(socket_, net::buffer(outgoing_), [self, last](error_code error, size_t) {
            self->writing_ = false;
            self->deadline_.cancel();
            if (error || last || self->closed_) return self->close();
            self->armKeepAlive();
            if (self->flushWanted_) {
                self->flushWanted_ = false;
                self->flushEvents();
            }
        });
    }

    void armKeepAlive() {
        keepAlive_.expires_after(server_.options.eventKeepAlive);
        std::weak_ptr<Connection> weak = shared_from_this();
        keepAlive_.async_wait([weak](error_code error) {
            if (error) return;
            auto self = weak.lock();
            if (self && !self->closed_ && !self->writing_) self->writeEvents(": still here\n\n", false);
        });
    }

    // A page sends nothing on its event stream: whatever comes, even the
    // end, means it has gone.
    void watchForHangUp() {
        auto self = shared_from_this();
        socket_.async_read_some(net::buffer(scratch_), [self](error_code, size_t) { self->close(); });
    }

    HttpServerState &server_;
    tcp::socket socket_;
    net::steady_timer deadline_;
    net::steady_timer keepAlive_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::array<char, 1024> scratch_{};
    uint64_t id_;
    bool admitted_ = false;
    bool awaitingAnswer_ = false;
    bool closed_ = false;
    unsigned version_ = 11;
    size_t drained_ = 0;

    EventHub *hub_ = nullptr;
    std::shared_ptr<EventHub::Subscriber> events_;
    bool chunked_ = true;
    bool writing_ = false;
    bool flushWanted_ = false;
    std::string pendingHead_;
    std::string outgoing_;
};

}  // namespace

void HttpServerState::accept() {
    acceptor.async_accept([this](error_code error, tcp::socket socket) {
        if (error == net::error::operation_aborted || !acceptor.is_open()) return;
        if (error) {
            // Out of descriptors, or a connection that died at once.
            acceptRetry.expires_after(ACCEPT_RETRY);
            acceptRetry.async_wait([this](error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        uint64_t id = 0;
        std::shared_ptr<Connection> evicted;
        std::optional<Standing> standing = placeNewConnection(id, evicted);
        if (evicted) evicted->close();
        if (!standing) {
            socket.close(ignored);
        } else {
            auto connection = std::make_shared<Connection>(*this, std::move(socket), id);
            {
                std::lock_guard<std::mutex> guard(connectionsLock);
                connections[id].connection = connection;
            }
            connection->start(*standing == Standing::Unadmitted);
        }
        accept();
    });
}

std::optional<HttpServerState::Standing> HttpServerState::placeNewConnection(uint64_t &id,
                                                                             std::shared_ptr<Connection> &evicted) {
    std::lock_guard<std::mutex> guard(connectionsLock);
    const bool full = unadmittedCount + admittedCount >= options.maxConnections;
    Standing standing = Standing::Unadmitted;
    if (unadmittedCount >= options.maxUnadmittedConnections || (full && unadmittedCount > 0)) {
        for (auto &entry : connections) {
            if (entry.second.standing != Standing::Unadmitted) continue;
            entry.second.standing = Standing::Evicted;
            --unadmittedCount;
            evicted = entry.second.connection.lock();
            break;
        }
    } else if (full) {
        if (refusingCount >= options.maxConnections) return std::nullopt;
        standing = Standing::Refusing;
    }
    ++(standing == Standing::Refusing ? refusingCount : unadmittedCount);
    id = ++nextId;
    connections[id] = {{}, standing};
    return standing;
}

bool HttpServerState::admit(uint64_t id) {
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    if (found == connections.end() || found->second.standing != Standing::Unadmitted) return false;
    found->second.standing = Standing::Admitted;
    --unadmittedCount;
    ++admittedCount;
    return true;
}

void HttpServerState::release(uint64_t id) {
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    if (found == connections.end()) return;
    switch (found->second.standing) {
        case Standing::Unadmitted: --unadmittedCount; break;
        case Standing::Admitted: --admittedCount; break;
        case Standing::Refusing: --refusingCount; break;
        case Standing::Evicted: break;
    }
    connections.erase(found);
}

void HttpServerState::closeAll() {
    error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> guard(connectionsLock);
        for (auto &entry : connections)
            if (auto connection = entry.second.connection.lock()) open.push_back(connection);
    }
    for (auto &connection : open) connection->close();
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handler)
    : state_(std::make_unique<HttpServerState>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(const std::string &host, int port, std::string &error) {
    HttpServerState &s = *state_;
    error_code failure;
    tcp::resolver resolver(s.io);
    auto found =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service | tcp::resolver::passive, failure);
    if (failure || found.empty()) {
        error = failure ? failure.message() : "no such address";
        return false;
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    s.acceptor.open(endpoint.protocol(), failure);
    if (!failure) claimListenPort(s.acceptor, failure);
    if (!failure) s.acceptor.bind(endpoint, failure);
    if (!failure) s.acceptor.listen(net::socket_base::max_listen_connections, failure);
    if (!failure) s.boundPort = s.acceptor.local_endpoint(failure).port();
    if (failure) {
        error_code ignored;
        s.acceptor.close(ignored);
        error = socketErrorText(failure);
        return false;
    }
    return true;
}

int HttpServer::port() const { return state_->boundPort; }

void HttpServer::start() {
    HttpServerState &s = *state_;
    if (s.thread.joinable() || !s.acceptor.is_open()) return;
    s.accept();
    s.thread = std::thread([&s] {
        for (;;) {
            try {
                s.io.run();
                return;
            } catch (const std::exception &) {
                // A handler that threw loses its connection; the others go on.
            }
        }
    });
}

void HttpServer::stop() {
    HttpServerState &s = *state_;
    if (!s.thread.joinable()) return;
    net::post(s.io, [&s] { s.closeAll(); });
    s.thread.join();
}
