#include "http_test_client.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <functional>

#include "web/access_token.h"
#include "web/http_text.h"

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

std::string HttpReply::header(const std::string &name) const {
    for (const auto &header : headers)
        if (sameWordIgnoringCase(header.first, name)) return header.second;
    return {};
}

namespace {

tcp::endpoint panelEndpoint(int port) {
    return {net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
}

// The caller's headers go in first: insert keeps repeated names as separate fields, while the
// later set replaces, so contentType and Connection override what headers gave for them.
http::request<http::string_body> makeRequest(int port, const std::string &method, const std::string &target,
                                             const HeaderList &headers, const std::string &body,
                                             const std::string &contentType) {
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    bool namesHost = false;
    for (const auto &header : headers) {
        request.insert(header.first, header.second);
        namesHost = namesHost || sameWordIgnoringCase(header.first, "Host");
    }
    if (!namesHost) request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    if (!contentType.empty()) request.set(http::field::content_type, contentType);
    request.set(http::field::connection, "close");
    request.body() = body;
    // Works out Content-Length from the body, so it has to follow the assignment: a body of "{}"
    // gives 2.
    request.prepare_payload();
    return request;
}

}  // namespace

std::optional<HttpReply> httpRequest(int port, const std::string &method, const std::string &target,
                                     const HeaderList &headers, const std::string &body, const std::string &contentType,
                                     std::chrono::milliseconds timeout) {
    net::io_context io;
    tcp::socket socket(io);
    auto request = makeRequest(port, method, target, headers, body, contentType);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // Set only by the last handler in the chain of connect, write and read, so an error at any
    // step or a timeout leaves it false.
    bool done = false;
    socket.async_connect(panelEndpoint(port), [&](error_code error) {
        if (error) return;
        http::async_write(socket, request, [&](error_code written, size_t) {
            if (written) return;
            http::async_read(socket, buffer, response, [&](error_code read, size_t) { done = !read; });
        });
    });
    // Returns early once no handler is pending. Nothing runs the context afterwards, so the
    // handlers can refer to these locals.
    io.run_for(timeout);
    if (!done) return std::nullopt;
    HttpReply reply;
    reply.status = static_cast<int>(response.result_int());
    reply.body = response.body();
    for (const auto &field : response)
        reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return reply;
}

std::string rawExchange(int port, const std::string &bytes, std::chrono::milliseconds timeout) {
    net::io_context io;
    tcp::socket socket(io);
    std::string answer;
    std::array<char, 4096> chunk{};
    std::function<void()> readMore = [&] {
        socket.async_read_some(net::buffer(chunk), [&](error_code error, size_t length) {
            answer.append(chunk.data(), length);
            if (!error) readMore();
        });
    };
    socket.async_connect(panelEndpoint(port), [&](error_code error) {
        if (error) return;
        // Reading starts without waiting for the write to end, so an answer sent before all the
        // bytes are taken is still gathered.
        net::async_write(socket, net::buffer(bytes), [&](error_code, size_t) {});
        readMore();
    });
    // A server that leaves the connection open makes this last the whole timeout; whatever came by
    // then is returned, and a failed connect gives an empty string.
    io.run_for(timeout);
    return answer;
}

struct HeldConnection::Socket {
    net::io_context io;
    tcp::socket socket{io};
    std::array<char, 4096> chunk{};
    std::string received;
    bool closed = false;

    void readMore() {
        socket.async_read_some(net::buffer(chunk), [this](error_code error, size_t length) {
            received.append(chunk.data(), length);
            if (error) closed = true;
            else readMore();
        });
    }
    // Tests done before each handler and once more at the end, so bytes that came before a close
    // still count.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done() && !closed && std::chrono::steady_clock::now() < deadline) {
            // A context that ran out of work stays stopped, and run_one_for would then return at
            // once without running anything.
            io.restart();
            io.run_one_for(deadline - std::chrono::steady_clock::now());
        }
        return done();
    }
};

HeldConnection::HeldConnection(int port) : socket_(std::make_unique<Socket>()) {
    error_code error;
    socket_->socket.connect(panelEndpoint(port), error);
    // Lets later waits end at once instead of using up their timeout.
    if (error) socket_->closed = true;
    else socket_->readMore();
}

HeldConnection::~HeldConnection() = default;

void HeldConnection::send(const std::string &bytes) {
    error_code ignored;
    net::write(socket_->socket, net::buffer(bytes), ignored);
}

bool HeldConnection::waitFor(const std::string &piece, size_t skipped, std::chrono::milliseconds timeout) {
    return socket_->runUntil(
        [&] {
            // The search starts at skipped: with 12 bytes received and 12 skipped it fails until
            // more arrive, and a piece that begins before byte 12 is not found.
            return socket_->received.size() > skipped && socket_->received.find(piece, skipped) != std::string::npos;
        },
        timeout);
}

bool HeldConnection::closedWithin(std::chrono::milliseconds timeout) {
    return socket_->runUntil([this] { return socket_->closed; }, timeout);
}

const std::string &HeldConnection::received() const { return socket_->received; }

// Shared by the stream's thread and its callers. The lock guards text alone; once the thread has
// started, the socket, buffer and parser are used only by handlers on that thread.
struct EventStream::Reader {
    net::io_context io;
    tcp::socket socket{io};
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    http::request<http::string_body> request;

    // The parser refers to this callback rather than copying it, so it has to live as long as the
    // parser does.
    std::function<size_t(std::uint64_t, boost::beast::string_view, error_code &)> onChunk;

    std::mutex lock;
    std::condition_variable changed;
    std::string text;

    void append(boost::beast::string_view data) {
        {
            std::lock_guard<std::mutex> guard(lock);
            text.append(data.data(), data.size());
        }
        changed.notify_all();
    }

    void readSome() {
        http::async_read_some(socket, buffer, parser, [this](error_code error, size_t) {
            if (!error && !parser.is_done()) return readSome();
            // Chunked data has already been appended by onChunk. A body sent without chunking is
            // added here in one piece, when reading ends.
            if (parser.is_header_done() && !parser.chunked()) append(parser.get().body());
        });
    }

    void run(int port) {
        // An event stream has no set length, and the parser's default limit would end a long one
        // with an error.
        parser.body_limit(boost::none);
        onChunk = [this](std::uint64_t, boost::beast::string_view data, error_code &) {
            append(data);
            return data.size();
        };
        parser.on_chunk_body(onChunk);
        socket.async_connect(panelEndpoint(port), [this](error_code error) {
            if (error) return;
            http::async_write(socket, request, [this](error_code written, size_t) {
                if (!written) readSome();
            });
        });
        io.run();
    }
};

EventStream::EventStream(int port, const std::string &token) : reader_(std::make_shared<Reader>()) {
    reader_->request = makeRequest(port, "GET", "/api/events", {{ACCESS_TOKEN_HEADER, token}}, "", "");
    std::shared_ptr<Reader> reader = reader_;
    // The request is complete before the thread starts, and the thread holds its own share of the
    // reader.
    thread_ = std::thread([reader, port] { reader->run(port); });
}

EventStream::~EventStream() {
    // By plain pointer: when the stream has already ended the handler stays
    // queued in the reader's own context, and a shared pointer there would
    // keep the reader alive for ever.
    Reader *reader = reader_.get();
    // The close runs on the reader's thread, between its handlers. It cancels the pending
    // operation, which leaves the context without work, so run returns and the join can finish.
    net::post(reader->io, [reader] {
        error_code ignored;
        reader->socket.close(ignored);
    });
    thread_.join();
}

bool EventStream::waitFor(const std::string &piece, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(reader_->lock);
    // Searches all the text so far, so a piece that came before the call or was split between
    // chunks is found. The end of the stream alone does not wake it.
    return reader_->changed.wait_for(guard, timeout, [&] { return reader_->text.find(piece) != std::string::npos; });
}

std::string EventStream::text() {
    std::lock_guard<std::mutex> guard(reader_->lock);
    return reader_->text;
}
