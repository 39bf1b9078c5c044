// The server's order of making room, with a handler that holds the server's
// thread, so that what clients do meanwhile reaches the server together and
// in the order they did it.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "web/http_server.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// A client's connection to the server on 127.0.0.1.
class Client {
public:
    explicit Client(int port) { socket_.connect({net::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)}); }

    void send(const std::string &bytes) { net::write(socket_, net::buffer(bytes)); }

    // What came until the server's text ended with `end`, it closed the
    // connection or time was up.
    std::string readUntil(const std::string &end, std::chrono::milliseconds timeout = 5s) {
        std::string received;
        net::async_read_until(socket_, net::dynamic_buffer(received), end, [](boost::system::error_code, size_t) {});
        io_.restart();
        io_.run_for(timeout);
        return received;
    }

private:
    net::io_context io_;
    tcp::socket socket_{io_};
};

// Answers "/hold" only once the test lets it go, with the server's thread
// held meanwhile; admits the connection of "/admit"; answers the rest at once.
struct HoldingHandler {
    std::promise<void> held;
    std::promise<void> letGo;

    HttpHandler handler() {
        std::shared_future<void> released = letGo.get_future().share();
        return [this, released](const HttpRequest &request, const HttpReply &reply) {
            if (request.path == "/hold") {
                held.set_value();
                released.wait_for(10s);  // not for ever when the test failed before letting go
            }
            if (request.path == "/admit") reply.admit();
            HttpAnswer answer;
            answer.contentType = "text/plain";
            answer.body = "answered " + request.path + ".";
            reply(answer);
        };
    }
};

// A silent connection whose request has come, though the server has not yet
// read it, is not the one a new connection closes to make room: its request
// is answered.
TEST(HttpServerRoom, ANewConnectionDoesNotCloseOneWhoseRequestHasCome) {
    HoldingHandler holding;
    HttpServerOptions options;
    options.maxSilentConnections = 1;
    HttpServer server(options, holding.handler());
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    server.start();

    // The holder is admitted first, so that it is never the silent one.
    Client holder(server.port());
    holder.send("GET /admit HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_NE(holder.readUntil("answered /admit.").find("200 OK"), std::string::npos);
    // Then the silent one; the server takes it before the holder's request
    // that comes after it.
    Client silent(server.port());
    holder.send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(holding.held.get_future().wait_for(5s), std::future_status::ready);

    // While the server is held: a new connection, then the silent one's
    // request. The server finds both when it is let go, the new one first.
    Client newcomer(server.port());
    std::this_thread::sleep_for(50ms);
    silent.send("GET /asked HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    std::this_thread::sleep_for(50ms);
    holding.letGo.set_value();

    const std::string answer = silent.readUntil("answered /asked.");
    EXPECT_NE(answer.find("200 OK"), std::string::npos) << (answer.empty() ? "closed unanswered" : answer);
    // The new connection is served too.
    newcomer.send("GET /later HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_NE(newcomer.readUntil("answered /later.").find("200 OK"), std::string::npos);
}

}  // namespace
