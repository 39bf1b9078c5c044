// A panel on a loopback port of its own, driving a recording control, its
// leases on a clock the test moves, and the requests a page makes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "http_test_client.h"
#include "module_like_facts.h"
#include "recording_control.h"
#include "web/access_token.h"
#include "web/web_panel.h"

using namespace std::chrono_literals;

// Time that passes only when the test says so.
class FakeClock {
public:
    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(elapsed_.load()));
    }
    void advance(std::chrono::nanoseconds by) { elapsed_ += by.count(); }

private:
    std::atomic<long long> elapsed_{1000000000};
};

constexpr auto LEASE = 300ms;
constexpr size_t MAX_CONNECTIONS = 8;
constexpr size_t WITHOUT_TOKEN = 4;         // connections sending a request without the token
constexpr size_t SILENT = 6;                // connections that have sent nothing
constexpr auto FIRST_REQUEST_TIME = 400ms;  // for each request before the token
constexpr auto PROMPTLY = 150ms;            // well within the first-request time
constexpr auto TIMER_SLACK = 400ms;
const std::string MOVE_1 = R"({"address":1,"pan":300,"tilt":0,"zoom":0})";

class WebPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel_ = std::make_unique<WebPanel>(control_, moduleLikeFacts(), options());
        std::string error;
        ASSERT_TRUE(panel_->start(error)) << error;
    }
    void TearDown() override { panel_->stop(); }

    WebPanelOptions options() {
        WebPanelOptions options;
        options.listen = {"127.0.0.1", 0};
        options.lease = LEASE;
        options.heartbeat = 50ms;
        options.maxBodyBytes = 256;
        options.maxPages = 4;
        options.maxConnections = MAX_CONNECTIONS;
        options.maxConnectionsWithoutToken = WITHOUT_TOKEN;
        options.maxSilentConnections = SILENT;
        options.firstRequestTime = FIRST_REQUEST_TIME;
        options.clock = [this] { return clock_.now(); };
        options.notice = [this](const std::string &text) { control_.note("notice: " + text); };
        return options;
    }

    std::optional<HttpReply> get(const std::string &target, const HeaderList &headers = {}) {
        return httpRequest(panel_->port(), "GET", target, headers);
    }
    HeaderList withToken(HeaderList headers = {}) {
        headers.emplace_back(ACCESS_TOKEN_HEADER, panel_->token());
        return headers;
    }
    HeaderList asPage(const std::string &page) { return withToken({{"X-Kvhost-Page", page}}); }

    std::optional<HttpReply> post(const std::string &path, const std::string &body, const HeaderList &headers) {
        return httpRequest(panel_->port(), "POST", path, headers, body, "application/json");
    }
    std::optional<HttpReply> post(const std::string &path, const std::string &body) {
        return post(path, body, withToken());
    }
    // The request line and headers a page sends, without the blank line.
    std::string shown(const std::string &requestLine) {
        return requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n" + ACCESS_TOKEN_HEADER +
               ": " + panel_->token() + "\r\n";
    }
    std::string jsonBody(const std::string &body) {
        return "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    FakeClock clock_;
    RecordingControl control_{{1, 4}};
    std::unique_ptr<WebPanel> panel_;
};
