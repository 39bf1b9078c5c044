// kvhost serve under a crowd of clients without the token, on a pty read at
// the line's speed: sockets held open and silent, headers sent a byte a
// second and refused requests repeated never keep the user's page from
// loading, driving a camera or sending its stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <mutex>
#include <regex>
#include <thread>

#include "http_test_client.h"
#include "tool_run.h"
#include "web/access_token.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

const std::string PAN_RIGHT = frameText("01", "9028C80");  // speed 3000: step 8
const std::string PAN_STOP = frameText("01", "9028100");
constexpr auto BYTE_TIME = std::chrono::microseconds(1042);  // 9600 baud, 10 bits a byte
constexpr auto FRAME_TIME = std::chrono::microseconds(18750);
constexpr auto STOP_LIMIT = 5 * FRAME_TIME;
constexpr size_t CROWD_OF_EACH_KIND = 14;  // 42 sockets in all
constexpr auto USER_REQUEST_TIME = 2000ms;
constexpr auto RECONNECT_PAUSE = 100ms;  // the crowd's churn stays within the machine's ports

// The far end of the line: each byte is taken only when the wire would have
// carried it, and each whole frame is noted with when it came.
class LineSpeedReader {
public:
    explicit LineSpeedReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~LineSpeedReader() {
        stopping_ = true;
        thread_.join();
    }
    // When the first frame equal to bytes came after since, within timeout.
    std::optional<Clock::time_point> waitForFrame(const std::string &bytes, Clock::time_point since,
                                                  std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                for (const TimedFrame &frame : frames_)
                    if (frame.bytes == bytes && frame.at >= since) return frame.at;
            }
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

private:
    void run() {
        std::string partial;
        while (!stopping_) {
            pollfd watch{fd_, POLLIN, 0};
            if (poll(&watch, 1, 10) <= 0) continue;
            char byte = 0;
            ssize_t got = read(fd_, &byte, 1);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) return;
            std::this_thread::sleep_for(BYTE_TIME);
            partial += byte;
            if (partial.size() < KVDLL_FRAME_SIZE) continue;
            std::lock_guard<std::mutex> guard(lock_);
            frames_.push_back({partial, Clock::now()});
            partial.clear();
        }
    }
    int fd_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<TimedFrame> frames_;
    std::thread thread_;
};

// Clients without the token, all on one thread of their own, each of which
// connects again shortly after the server closes it: some hold a connection
// and say nothing, some send a header one byte a second, some send a
// request the server refuses and send it again every 3 s.
class Crowd {
public:
    Crowd(int port, size_t ofEachKind) : endpoint_(net::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)) {
        const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        slowHeader_ = "GET /api/panel HTTP/1.1\r\n" + host + "X-Slow: " + std::string(200, 'a') + "\r\n\r\n";
        refusedRequest_ = "GET /api/panel HTTP/1.1\r\n" + host + "\r\n";
        for (Kind kind : {Kind::Idle, Kind::Slow, Kind::Refused})
            for (size_t i = 0; i < ofEachKind; ++i) clients_.push_back(std::make_unique<Client>(*this, kind));
        for (auto &client : clients_) client->connect();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Crowd() {
        net::post(io_, [this] { io_.stop(); });
        thread_.join();
    }
    size_t connected() const { return connected_; }  // connections made so far
    size_t sockets() const { return clients_.size(); }

private:
    enum class Kind { Idle, Slow, Refused };

    struct Client {
        Client(Crowd &crowd_, Kind kind_) : crowd(crowd_), kind(kind_), socket(crowd_.io_), timer(crowd_.io_) {}

        void connect() {
            const unsigned attempt = ++generation;
            sent = 0;
            socket.async_connect(crowd.endpoint_, [this, attempt](error_code error) {
                if (attempt != generation) return;
                if (error) return connectAgain();
                ++crowd.connected_;
                listen(attempt);
                if (kind == Kind::Slow) sendByte(attempt);
                if (kind == Kind::Refused) sendRequest(attempt);
            });
        }
        // Whatever the server sends is read; its close brings a new connection.
        void listen(unsigned attempt) {
            socket.async_read_some(net::buffer(scratch), [this, attempt](error_code error, size_t) {
                if (attempt != generation) return;
                if (error) return connectAgain();
                listen(attempt);
            });
        }
        void connectAgain() {
            const unsigned attempt = ++generation;
            error_code ignored;
            socket.close(ignored);
            later(attempt, RECONNECT_PAUSE, [this] { connect(); });
        }
        void sendByte(unsigned attempt) {
            if (sent >= crowd.slowHeader_.size()) return;
            net::async_write(socket, net::buffer(&crowd.slowHeader_[sent++], 1), [](error_code, size_t) {});
            later(attempt, 1s, [this, attempt] { sendByte(attempt); });
        }
        void sendRequest(unsigned attempt) {
            net::async_write(socket, net::buffer(crowd.refusedRequest_), [](error_code, size_t) {});
            later(attempt, 3s, [this, attempt] { sendRequest(attempt); });
        }
        template <typename Work>
        void later(unsigned attempt, std::chrono::milliseconds wait, Work work) {
            timer.expires_after(wait);
            timer.async_wait([this, attempt, work](error_code error) {
                if (!error && attempt == generation) work();
            });
        }

        Crowd &crowd;
        Kind kind;
        tcp::socket socket;
        net::steady_timer timer;
        std::array<char, 1024> scratch{};
        unsigned generation = 0;
        size_t sent = 0;
    };

    net::io_context io_;
    tcp::endpoint endpoint_;
    std::string slowHeader_, refusedRequest_;
    std::atomic<size_t> connected_{0};
    std::vector<std::unique_ptr<Client>> clients_;
    std::thread thread_;
};

struct PanelAddress {
    int port = 0;
    std::string token;
};

bool readPanelAddress(ChildProcess &tool, PanelAddress &panel) {
    static const std::regex printed(R"(panel: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{32,}))");
    std::string line;
    std::smatch found;
    while (tool.readLine(line, 20s))
        if (std::regex_match(line, found, printed)) {
            panel = {std::stoi(found[1]), found[2]};
            return true;
        }
    return false;
}

TEST(ServeConnections, AUserDrivesAndStopsACameraWhileACrowdWithoutTheTokenHoldsSockets) {
    PtyRun run({"serve", "--listen", "127.0.0.1:0"});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    LineSpeedReader line(run.fd);
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->output() << run.tool->errors();

    Crowd crowd(panel.port, CROWD_OF_EACH_KIND);
    for (int wait = 0; wait < 100 && crowd.connected() < crowd.sockets(); ++wait) std::this_thread::sleep_for(10ms);
    ASSERT_GE(crowd.connected(), crowd.sockets());
    std::this_thread::sleep_for(300ms);  // the crowd's requests are in and refused

    const HeaderList withToken{{ACCESS_TOKEN_HEADER, panel.token}};
    auto page = httpRequest(panel.port, "GET", "/", {}, "", "", USER_REQUEST_TIME);
    ASSERT_TRUE(page) << "the page did not load";
    ASSERT_EQ(page->status, 200) << page->body;
    for (const char *asset : {"/panel.css", "/panel.js", "/api/panel"}) {
        auto reply = httpRequest(panel.port, "GET", asset, withToken, "", "", USER_REQUEST_TIME);
        ASSERT_TRUE(reply) << asset;
        ASSERT_EQ(reply->status, 200) << asset << ": " << reply->body;
    }
    EventStream events(panel.port, panel.token);
    ASSERT_TRUE(events.waitFor("\"type\":\"hello\"")) << events.text();

    const auto moveSent = Clock::now();
    auto move = httpRequest(panel.port, "POST", "/api/move", withToken, R"({"address":1,"pan":3000,"tilt":0,"zoom":0})",
                            "application/json", USER_REQUEST_TIME);
    ASSERT_TRUE(move);
    ASSERT_EQ(move->status, 200) << move->body;
    ASSERT_TRUE(line.waitForFrame(PAN_RIGHT, moveSent, 2s));

    // Held as a page holds it, past the time a new connection has for its first request.
    for (const auto until = Clock::now() + 2500ms; Clock::now() < until;) {
        std::this_thread::sleep_for(200ms);
        auto beat = httpRequest(panel.port, "POST", "/api/heartbeat", withToken, R"({"address":1})", "application/json",
                                USER_REQUEST_TIME);
        ASSERT_TRUE(beat) << "a heartbeat got no answer";
        ASSERT_EQ(beat->body, R"({"leased":true,"takenOver":false,"stoppedAll":false})");
    }
    const auto stopSent = Clock::now();
    auto stop = httpRequest(panel.port, "POST", "/api/stop", withToken, "{}", "application/json", USER_REQUEST_TIME);
    ASSERT_TRUE(stop);
    ASSERT_EQ(stop->status, 200) << stop->body;
    auto stopped = line.waitForFrame(PAN_STOP, stopSent, 2s);
    ASSERT_TRUE(stopped) << "the stop never reached the line";
    EXPECT_LT(*stopped - stopSent, STOP_LIMIT)
        << std::chrono::duration_cast<std::chrono::milliseconds>(*stopped - stopSent).count() << " ms";
    EXPECT_TRUE(events.waitFor("camera 01: pan/tilt stop")) << "the page's event stream was lost";
    EXPECT_GT(crowd.connected(), crowd.sockets()) << "the server closed none of the crowd's sockets";

    run.tool->signal(endingSignal(SIGTERM));
    EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
}

}  // namespace
