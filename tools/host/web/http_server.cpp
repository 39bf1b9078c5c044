/*
 * Serves HTTP on one thread: a connection reads a request, passes it to the handler and writes the
 * answer that the reply posts back to that thread. HttpServerState holds a slot for each
 * connection with its standing, and counts the standings under one lock to decide who gets a
 * place, who is evicted and who is refused. A connection starts silent, talks once its request
 * begins to come, and is admitted when the handler asks for it; an event stream needs that
 * admission. listen() has to succeed before start(), and stop() closes everything on the server's
 * thread and joins it.
 */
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
#include "web/http_text.h"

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

// 0 when the request's body is framed as the server reads it: by its
// length, or chunked alone. Any other transfer coding would leave its body
// unread, and what follows it taken for a request.
template <class Message>
int framingRefusal(const Message &message) {
    const size_t named = message.count(http::field::transfer_encoding);
    if (named == 0) return 0;
    if (named > 1) return 400;
    const std::string coding = withoutBlanks(std::string(message[http::field::transfer_encoding]));
    if (sameWordIgnoringCase(coding, "chunked")) return 0;
    // A single other coding such as "gzip" gets 501, while a list such as "gzip, chunked" or an
    // empty value gets 400.
    return coding.find_first_of(", \t;") == std::string::npos && !coding.empty() ? 501 : 400;
}

class Connection;

}  // namespace

// What the connections share. A slot's standing and the counts change together under
// connectionsLock, and a slot stays in the map, even when evicted, until release() erases it.
struct HttpServerState {
    // Which count a connection is in; an evicted one is in none, though it
    // may not be gone yet. Silent: not admitted, and nothing of a request
    // read (yet, or since its last answer). Talking: not admitted, a request
    // coming in or being answered.
    enum class Standing { Silent, Talking, Admitted, Refusing, Evicted };
    struct Slot {
        // Weak, because the map does not own connections: their pending operations and replies
        // keep them alive. It is empty until accept() has built the connection.
        std::weak_ptr<Connection> connection;
        Standing standing;
        uint64_t since = 0;      // when it took its standing, in the order of the server's events
        bool answering = false;  // talking, with its whole request read: no longer evicted
    };
    // The outcome for a connection that wants to talk: read its request, answer it with the 503,
    // or close it without an answer.
    enum class Turn { Talk, Refuse, Gone };

    HttpServerOptions options;
    HttpHandler handler;

    // Taken on the server's thread and wherever a connection ends (the last
    // owner of one may be a reply on another thread); never across I/O.
    std::mutex connectionsLock;
    std::map<uint64_t, Slot> connections;  // by age: the ids only grow
    uint64_t nextId = 0;
    uint64_t nextEvent = 0;
    // Each count equals the number of slots with that standing; evicted slots are in none of them.
    size_t silentCount = 0;
    size_t talkingCount = 0;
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
        // With no place for unadmitted connections every request would be refused before the
        // handler could admit its connection.
        options.maxUnadmittedConnections = std::max<size_t>(1, options.maxUnadmittedConnections);
        options.maxSilentConnections = std::max<size_t>(1, options.maxSilentConnections);
    }

    void accept();
    // The new connection's id, and the silent connection that makes room
    // for it.
    uint64_t placeNewConnection(std::shared_ptr<Connection> &evicted);
    // A silent connection whose request has begun to come: it talks,
    // perhaps in the place of the talker that began longest ago, or is
    // refused when token holders fill every place.
    Turn startTalking(uint64_t id, std::shared_ptr<Connection> &evicted);
    void requestRead(uint64_t id);
    // Answered, kept alive and waiting for its next request.
    void backToSilence(uint64_t id, std::shared_ptr<Connection> &evicted);
    bool admit(uint64_t id);
    void release(uint64_t id);
    void closeAll();

private:
    // The connection of that standing that took it first, made to room; a
    // silent one whose request has come but is not read yet is passed over.
    // What it looked at stays held in seen, to be let go after the lock.
    std::shared_ptr<Connection> evictOldestLocked(Standing standing, std::vector<std::shared_ptr<Connection>> &seen);
    size_t *countOf(Standing standing);  // none for the evicted
};

namespace {

// One client connection. Its reads and writes hold a shared pointer to it and so keep it alive,
// while timers and the hub hold weak ones. Its state is touched on the server's thread, apart from
// the destructor, which can run wherever the last reply is let go.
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
        // After close() events_ is already empty and the slot is gone, so neither step is done
        // twice.
        if (events_) hub_->unsubscribe(events_);
        server_.release(id_);
    }

    void start() { readRequest(); }

    // On the server's thread: bytes of a request that came and wait to be read.
    bool hasUnreadBytes() {
        error_code ignored;
        // Both places count: the start of a request sent right behind the last one may already be
        // in buffer_, where the socket no longer reports it.
        return buffer_.size() > 0 || socket_.available(ignored) > 0;
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        // The place is given back at once, not when the last pending handler lets go of the
        // connection.
        server_.release(id_);
        error_code ignored;
        // Pending reads and writes now end with an error, and their handlers drop their hold on
        // the connection.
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

    // Closes the connection unless it is cancelled or armed again in time. Setting a new expiry
    // cancels the wait before it, so one timer serves reading, writing and draining in turn.
    void armDeadline(Duration timeout) {
        deadline_.expires_after(timeout);
        std::weak_ptr<Connection> weak = shared_from_this();
        deadline_.async_wait([weak](error_code error) {
            if (error) return;
            if (auto self = weak.lock()) self->close();
        });
    }

    void readRequest() {
        // A parser takes one message, so each request gets a new one, with its limits set before
        // the first byte is parsed.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(server_.options.maxHeaderBytes));
        parser_->body_limit(server_.options.maxBodyBytes);
        // It is not armed again when bytes arrive: the time covers both the wait for the request
        // and the reading of it, so a client sending slowly gains nothing.
        armDeadline(admitted_ ? server_.options.keepAliveTime : server_.options.firstRequestTime);
        // Bytes already buffered would not make the socket readable again, so waiting on it could
        // stall a request that is already here.
        if (admitted_ || buffer_.size() > 0) return readWhole();
        // Without the token a connection first waits, silent, for its
        // request to begin: only then does it take a talker's place.
        auto self = shared_from_this();
        socket_.async_wait(tcp::socket::wait_read, [self](error_code error) {
            if (self->closed_) return;
            if (error) return self->close();
            self->readWhole();
        });
    }

    void readWhole() {
        if (!admitted_) {
            std::shared_ptr<Connection> evicted;
            const HttpServerState::Turn turn = server_.startTalking(id_, evicted);
            // Closed here, after startTalking() has let go of the lock, because close() takes the
            // same lock in release().
            if (evicted) evicted->close();
            // Either this connection was evicted while it waited, or even the places for refusals
            // are taken.
            if (turn == HttpServerState::Turn::Gone) return close();
            if (turn == HttpServerState::Turn::Refuse)
                return refuse(503, "too many connections are open (at most " +
                                       std::to_string(server_.options.maxConnections) + ")");
        }
        auto self = shared_from_this();
        http::async_read(socket_, buffer_, *parser_, [self](error_code error, size_t) { self->onRequest(error); });
    }

    void onRequest(error_code error) {
        deadline_.cancel();
        if (closed_) return;
        // The order matters: the limits and the early ends belong to the same error category as
        // the malformed requests, so they have to be picked out before the test on the category.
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
        // Split at the first question mark: "/a?b=1?c" gives the path "/a" and the query "b=1?c".
        size_t question = target.find('?');
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        if (request.path.empty() || request.path[0] != '/')
            return refuse(400, "the request target must be a path starting with '/'");
        const int framing = framingRefusal(message);
        if (framing != 0)
            return refuse(framing, framing == 501 ? "the only transfer coding taken is chunked"
                                                  : "a body's transfer coding must be chunked alone, named once");
        // Before the handler is called, so that the connection cannot be evicted while its answer
        // is being made.
        if (!admitted_) server_.requestRead(id_);
        // Read before the headers are moved out of the message, since it depends on them.
        const bool keepAlive = message.keep_alive();
        request.headers = std::move(static_cast<http::fields &>(message));
        request.body = std::move(message.body());

        // Lets one answer through for this request; answer() clears it and drops whatever comes
        // after.
        awaitingAnswer_ = true;
        auto self = shared_from_this();
        auto send = [self, keepAlive](HttpAnswer answer) {
            // Posted even from the server's own thread, so a handler that answers at once returns
            // before its answer is written.
            net::post(self->server_.io, [self, keepAlive, answer = std::move(answer)]() mutable {
                self->answer(std::move(answer), keepAlive);
            });
        };
        // Dispatched, not posted: on the server's thread it takes effect at once, and from another
        // thread it is queued ahead of an answer sent after it. An event stream needs this order,
        // as answer() looks at admitted_.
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
            // The subscription was made before this answer came. With no stream to read it, it
            // would go on filling its queue and holding a subscriber's place.
            answer.hub->unsubscribe(answer.events);
            answer = errorAnswer(server_.options, 500, "an event stream needs an admitted connection");
        }
        // A refusal ends the connection: a client that is refused cannot
        // stay on to be refused again.
        keepAlive = keepAlive && answer.status < 400;

        // Shared with the completion handler, because the write reads from the response until it
        // is done.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(version_);
        response->result(static_cast<unsigned>(answer.status));
        for (const auto &header : server_.options.headers) response->set(header.first, header.second);
        // Inserted rather than set, so that an answer can carry the same header several times, as
        // with cookies.
        for (const auto &header : answer.headers) response->insert(header.first, header.second);
        if (!answer.contentType.empty()) response->set(http::field::content_type, answer.contentType);
        response->body() = std::move(answer.body);
        response->keep_alive(keepAlive);
        // Works out the body's length header, so it comes after the body is in place.
        response->prepare_payload();

        armDeadline(server_.options.writeTime);
        auto self = shared_from_this();
        http::async_write(socket_, *response, [self, response, keepAlive](error_code error, size_t) {
            self->deadline_.cancel();
            if (error || self->closed_) return self->close();
            if (!keepAlive) return self->drainAndClose();
            // An admitted connection keeps its place between requests; another gives up its
            // talker's place here and has to ask again when its next request begins.
            if (!self->admitted_) {
                std::shared_ptr<Connection> evicted;
                self->server_.backToSilence(self->id_, evicted);
                if (evicted) evicted->close();
                if (self->closed_) return;
            }
            self->readRequest();
        });
    }

    // An answer to a request that never reaches the handler; the
    // connection ends after it.
    void refuse(int status, const std::string &message) {
        // answer() ignores a connection that awaits nothing, and a request refused this early has
        // not set the flag yet.
        awaitingAnswer_ = true;
        answer(errorAnswer(server_.options, status, message), false);
    }

    void drainAndClose() {
        error_code ignored;
        // Ends the sending side first, so the client sees the end of the answer while its
        // remaining bytes are still being read.
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        armDeadline(DRAIN_TIME);
        drain();
    }

    void drain() {
        auto self = shared_from_this();
        socket_.async_read_some(net::buffer(scratch_), [self](error_code error, size_t length) {
            self->drained_ += length;
            // The limit is 65536 bytes: with full reads of 1024, the 64th just reaches it and the
            // 65th closes the connection.
            if (error || self->closed_ || self->drained_ > DRAIN_LIMIT) return self->close();
            self->drain();
        });
    }

    // The event stream: a chunked answer that ends only with the hub or the
    // page, written on this thread whenever the hub wakes it.
    void openEvents(HttpAnswer answer) {
        hub_ = answer.hub;
        events_ = std::move(answer.events);
        // HTTP/1.0 knows no chunks, so there the stream goes out plain and its end is the close of
        // the connection.
        chunked_ = version_ >= 11;

        http::response<http::empty_body> head{http::status::ok, version_};
        for (const auto &header : server_.options.headers) head.set(header.first, header.second);
        for (const auto &header : answer.headers) head.insert(header.first, header.second);
        head.set(http::field::content_type, "text/event-stream");
        head.keep_alive(false);
        if (chunked_) head.chunked(true);
        std::ostringstream text;
        text << head.base();
        // The head is kept as text and goes out in one write with the first events.
        pendingHead_ = text.str();

        std::weak_ptr<Connection> weak = shared_from_this();
        net::io_context &io = server_.io;
        // The hub calls this on whichever thread publishes, so it does no more than post the flush
        // to the server's thread. The weak pointer keeps the hub from holding a closed connection
        // alive.
        hub_->attach(events_, [weak, &io] {
            net::post(io, [weak] {
                if (auto self = weak.lock()) self->flushEvents();
            });
        });
        watchForHangUp();
        // The greeting and the history were queued before the wake function was attached, so this
        // first flush has to be made by hand.
        flushEvents();
    }

    void flushEvents() {
        if (closed_ || !events_) return;
        // One write at a time, as outgoing_ is in use until it ends. Any number of wakes meanwhile
        // become a single flush afterwards.
        if (writing_) {
            flushWanted_ = true;
            return;
        }
        EventHub::Batch batch = hub_->take(events_);
        std::string text;
        // A head still pending marks the first flush. The line tells the browser to wait 1000 ms
        // before it reconnects, and makes sure the head is sent even with no event queued.
        if (!pendingHead_.empty()) text = "retry: 1000\n";
        if (batch.dropped > 0 && server_.options.droppedEvents)
            text += "data: " + server_.options.droppedEvents(batch.dropped) + "\n\n";
        // An event becomes one data line and the blank line that ends it, so its text must hold no
        // line break.
        for (const std::string &event : batch.events) text += "data: " + event + "\n\n";
        // Normal after a wake whose events an earlier flush has already taken.
        if (text.empty() && !batch.closed) return;
        writeEvents(text, batch.closed);
    }

    void writeEvents(const std::string &text, bool last) {
        // Held in a member because the write only points at the bytes; it must not change until
        // the handler below has run.
        outgoing_ = std::move(pendingHead_);
        pendingHead_.clear();
        // An empty text makes no chunk, since a chunk of length zero would end the stream. The
        // event "hi" becomes "data: hi" and two line ends, a chunk of ten bytes.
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

    // Runs from the end of one write to the start of the next, so the filler goes out on a quiet
    // stream alone. A line that starts with a colon is a comment that the page's event reader
    // skips, and writing it brings a broken connection to light.
    void armKeepAlive() {
        keepAlive_.expires_after(server_.options.eventKeepAlive);
        std::weak_ptr<Connection> weak = shared_from_this();
        keepAlive_.async_wait([weak](error_code error) {
            if (error) return;
            auto self = weak.lock();
            // A timer that has already fired can no longer be cancelled, so a write may have begun
            // before this handler runs.
            if (self && !self->closed_ && !self->writing_) self->writeEvents(": still here\n\n", false);
        });
    }

    // A page sends nothing on its event stream: whatever comes, even the
    // end, means it has gone.
    void watchForHangUp() {
        // This pending read holds the shared pointer that keeps a quiet stream alive: the hub and
        // the timers hold weak ones.
        auto self = shared_from_this();
        socket_.async_read_some(net::buffer(scratch_), [self](error_code, size_t) { self->close(); });
    }

    HttpServerState &server_;
    tcp::socket socket_;
    net::steady_timer deadline_;
    net::steady_timer keepAlive_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    // Takes bytes whose content is ignored, while draining or watching an event stream.
    std::array<char, 1024> scratch_{};
    uint64_t id_;
    bool admitted_ = false;
    bool awaitingAnswer_ = false;
    bool closed_ = false;
    unsigned version_ = 11;
    size_t drained_ = 0;

    // Not owned: the hub must outlive the connections that stream from it.
    EventHub *hub_ = nullptr;
    std::shared_ptr<EventHub::Subscriber> events_;
    bool chunked_ = true;
    bool writing_ = false;
    bool flushWanted_ = false;
    // Filled when the stream opens and emptied by its first write.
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
            // The pause of 50 ms keeps a lasting failure from turning into a busy loop; accepting
            // goes on when it is over.
            acceptRetry.async_wait([this](error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        error_code ignored;
        // Small writes such as single events leave at once instead of being held back to be joined
        // with later ones.
        socket.set_option(tcp::no_delay(true), ignored);
        std::shared_ptr<Connection> evicted;
        // The slot comes first because the connection is built with its id; the pointer to it is
        // filled in below.
        const uint64_t id = placeNewConnection(evicted);
        if (evicted) evicted->close();
        auto connection = std::make_shared<Connection>(*this, std::move(socket), id);
        {
            std::lock_guard<std::mutex> guard(connectionsLock);
            connections[id].connection = connection;
        }
        connection->start();
        accept();
    });
}

size_t *HttpServerState::countOf(Standing standing) {
    switch (standing) {
        case Standing::Silent: return &silentCount;
        case Standing::Talking: return &talkingCount;
        case Standing::Admitted: return &admittedCount;
        case Standing::Refusing: return &refusingCount;
        case Standing::Evicted: break;
    }
    return nullptr;
}

// The caller holds connectionsLock. Talkers whose request is fully read are no candidates, and
// null means that nobody could be made to leave.
std::shared_ptr<Connection> HttpServerState::evictOldestLocked(Standing standing,
                                                               std::vector<std::shared_ptr<Connection>> &seen) {
    std::vector<Slot *> candidates;
    for (auto &entry : connections)
        if (entry.second.standing == standing && !entry.second.answering) candidates.push_back(&entry.second);
    std::sort(candidates.begin(), candidates.end(), [](const Slot *a, const Slot *b) { return a->since < b->since; });
    for (Slot *slot : candidates) {
        seen.push_back(slot->connection.lock());
        if (standing == Standing::Silent && seen.back() && seen.back()->hasUnreadBytes()) continue;
        // Counted out here, since release() finds the slot evicted later on and then has no count
        // to lower.
        --*countOf(standing);
        slot->standing = Standing::Evicted;
        return seen.back();
    }
    return nullptr;
}

uint64_t HttpServerState::placeNewConnection(std::shared_ptr<Connection> &evicted) {
    // Declared before the guard so that it is destroyed after it: dropping the last hold on a
    // connection runs its destructor, which takes this lock in release() and would block for ever.
    std::vector<std::shared_ptr<Connection>> seen;
    std::lock_guard<std::mutex> guard(connectionsLock);
    // With a limit of 2, and A silent since event 3 and B since event 5, A goes, or B if A's
    // request has begun to arrive. If both have unread bytes nobody goes, and the limit is passed
    // for a while.
    if (silentCount >= options.maxSilentConnections) evicted = evictOldestLocked(Standing::Silent, seen);
    ++silentCount;
    const uint64_t id = ++nextId;
    connections[id] = {{}, Standing::Silent, ++nextEvent, false};
    return id;
}

HttpServerState::Turn HttpServerState::startTalking(uint64_t id, std::shared_ptr<Connection> &evicted) {
    std::vector<std::shared_ptr<Connection>> seen;
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    // Evicted while its handler was still on the way; its count was lowered then.
    if (found == connections.end() || found->second.standing != Standing::Silent) return Turn::Gone;
    Slot &slot = found->second;
    --silentCount;
    // Two limits hold at once. With 4 unadmitted places and 6 in all, 3 talking and 3 admitted
    // leave no room though a talker's place is free; a newcomer then replaces the oldest talker
    // still sending its request, and the sum stays 6.
    const bool room =
        talkingCount < options.maxUnadmittedConnections && talkingCount + admittedCount < options.maxConnections;
    if (!room) evicted = evictOldestLocked(Standing::Talking, seen);
    if (room || evicted) {
        slot.standing = Standing::Talking;
        slot.since = ++nextEvent;
        ++talkingCount;
        return Turn::Talk;
    }
    // Refusals have places of their own, as many as maxConnections, so that answering them cannot
    // pile up without end. Beyond that the connection is dropped without the 503.
    slot.standing = refusingCount < options.maxConnections ? Standing::Refusing : Standing::Evicted;
    if (slot.standing == Standing::Evicted) return Turn::Gone;
    ++refusingCount;
    return Turn::Refuse;
}

void HttpServerState::requestRead(uint64_t id) {
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    // From here evictOldestLocked() passes it over, until backToSilence() clears the mark.
    if (found != connections.end() && found->second.standing == Standing::Talking) found->second.answering = true;
}

void HttpServerState::backToSilence(uint64_t id, std::shared_ptr<Connection> &evicted) {
    std::vector<std::shared_ptr<Connection>> seen;
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    if (found == connections.end() || found->second.standing != Standing::Talking) return;
    --talkingCount;
    found->second.standing = Standing::Evicted;  // out of the running while room is made
    if (silentCount >= options.maxSilentConnections) evicted = evictOldestLocked(Standing::Silent, seen);
    // The new event number puts it behind those that have been silent for longer, so it is the
    // last to be evicted.
    found->second = {found->second.connection, Standing::Silent, ++nextEvent, false};
    ++silentCount;
}

// Moves a talker to the admitted ones. The sum of both stays the same, so this cannot break the
// limit on all connections, and it frees an unadmitted place.
bool HttpServerState::admit(uint64_t id) {
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    if (found == connections.end() || found->second.standing != Standing::Talking) return false;
    found->second.standing = Standing::Admitted;
    --talkingCount;
    ++admittedCount;
    return true;
}

void HttpServerState::release(uint64_t id) {
    std::lock_guard<std::mutex> guard(connectionsLock);
    auto found = connections.find(id);
    // Normal on the second call: close() and the destructor both release, and ids are not used
    // again.
    if (found == connections.end()) return;
    if (size_t *count = countOf(found->second.standing)) --*count;
    connections.erase(found);
}

void HttpServerState::closeAll() {
    error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    // Gathered under the lock and closed after it, because close() takes the lock in release() and
    // erases from the map that is being walked.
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
    // The first address found is the one used, even if the name stands for several.
    const tcp::endpoint endpoint = found.begin()->endpoint();
    s.acceptor.open(endpoint.protocol(), failure);
    if (!failure) claimListenPort(s.acceptor, failure);
    if (!failure) s.acceptor.bind(endpoint, failure);
    if (!failure) s.acceptor.listen(net::socket_base::max_listen_connections, failure);
    // Read back from the socket, because with port 0 the system picks the port.
    if (!failure) s.boundPort = s.acceptor.local_endpoint(failure).port();
    // Each step above runs only if those before it succeeded, so failure holds the first error.
    // The acceptor is closed again, which makes start() do nothing.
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
    // Queued before the thread starts: run() returns as soon as it has no work, and would end at
    // once.
    s.accept();
    s.thread = std::thread([&s] {
        // After an exception run() may simply be called again and goes on with the handlers still
        // waiting; a normal return means there is no work left.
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
    // Posted, because sockets and timers belong to the server's thread. With them closed their
    // handlers run out, run() returns and the join ends, so stop() must not be called on that
    // thread.
    net::post(s.io, [&s] { s.closeAll(); });
    s.thread.join();
}
