// The panel's request handling over real HTTP on the loopback, against a
// control that records what would have reached the cameras.
#include "web/web_panel.h"

#include <gtest/gtest.h>

#include <thread>

#include "http_test_client.h"
#include "module_like_facts.h"
#include "recording_control.h"
#include "web/access_token.h"
#include "web/json_object.h"

using namespace std::chrono_literals;

namespace {

// Gives the token test an upper-case copy of the token. The cast to unsigned char comes first
// because std::toupper is undefined for negative values, which a plain char can hold.
std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The tests wait in multiples of this, for example 3 * LEASE = 900ms to see that nothing more
// follows a stop. The steps that must fall inside one lease have these 300ms to do so.
constexpr auto LEASE = 300ms;
// The number 8 also stands as text in the refusal message that one test looks for, so the two
// change together.
constexpr size_t MAX_CONNECTIONS = 8;
// Two token holders plus these six fill MAX_CONNECTIONS exactly, which the test of the oldest
// connection relies on.
constexpr size_t WITHOUT_TOKEN = 6;         // connections that have not shown the token
constexpr auto FIRST_REQUEST_TIME = 400ms;  // for each request before the token
// A close seen within 150ms cannot come from the 400ms first-request timer, so it must be the
// answer to what just happened on the connection.
constexpr auto PROMPTLY = 150ms;            // well within the first-request time
// Allowance for scheduling delay on a loaded machine. A timed close is accepted up to 400 + 400 =
// 800ms after the connection was opened.
constexpr auto TIMER_SLACK = 400ms;

// Each test gets its own started panel and its own empty record of camera calls, so the counts and
// sequences in one test do not depend on the tests before it.
class WebPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        WebPanelOptions options;
        // Port 0 lets the system pick a free port. Tests therefore read the real one from
        // panel_->port() and build their Host headers from it.
        options.listen = {"127.0.0.1", 0};
        options.lease = LEASE;
        options.heartbeat = 50ms;
        // An ordinary move body such as {"address":1,"pan":300,"tilt":0,"zoom":0} takes 41 bytes.
        // The size tests go past 256 with 41 + 300 bytes in one case and two chunks of 200 in
        // another.
        options.maxBodyBytes = 256;
        // The page limit test opens exactly four event streams, so it has to follow a change here.
        // The value stays below MAX_CONNECTIONS so that the page limit is reached first.
        options.maxPages = 4;
        options.maxConnections = MAX_CONNECTIONS;
        options.maxConnectionsWithoutToken = WITHOUT_TOKEN;
        options.firstRequestTime = FIRST_REQUEST_TIME;
        panel_ = std::make_unique<WebPanel>(control_, moduleLikeFacts(), options);
        std::string error;
        // A failed start ends SetUp and skips the test body, but GoogleTest still runs TearDown.
        // That is why panel_ is assigned before this check.
        ASSERT_TRUE(panel_->start(error)) << error;
    }
    void TearDown() override { panel_->stop(); }

    // Sends just the headers it is given and adds no token. The result is empty when there was no
    // reply, so callers check it before they read the status.
    std::optional<HttpReply> get(const std::string &target, const HeaderList &headers = {}) {
        return httpRequest(panel_->port(), "GET", target, headers);
    }
    // Takes the list by value, so the caller's headers stay as they were, and appends the token
    // last.
    HeaderList withToken(HeaderList headers = {}) {
        headers.emplace_back(ACCESS_TOKEN_HEADER, panel_->token());
        return headers;
    }
    // Names the page that is asking. With two names, one test can act as two browser pages that
    // share the token and compete for a camera.
    HeaderList asPage(const std::string &page) { return withToken({{"X-Kvhost-Page", page}}); }

    // The token is not added here, which lets the token tests send wrong headers or none. The
    // overload below adds it for the ordinary case but names no page.
    std::optional<HttpReply> post(const std::string &path, const std::string &body, const HeaderList &headers) {
        return httpRequest(panel_->port(), "POST", path, headers, body, "application/json");
    }
    std::optional<HttpReply> post(const std::string &path, const std::string &body) {
        return post(path, body, withToken());
    }

    // Cameras 1 and 4 leave a gap on purpose of the tests: address 7 is refused, and a stop has to
    // reach exactly these two. Being declared before panel_, the control is destroyed after it.
    RecordingControl control_{{1, 4}};
    std::unique_ptr<WebPanel> panel_;
};

// The script must contain the name of the token header, as it sends it, while the token's value
// must appear in none of the assets.
TEST_F(WebPanelTest, ThePageItselfNeedsNoTokenHoldsNoneAndSetsNoCookie) {
    const struct {
        const char *path;
        const char *type;
        const char *piece;
    } assets[] = {
        {"/", "text/html", "<!doctype html>"},     {"/panel.js", "text/javascript", "X-Kvhost-Token"},
        {"/panel.css", "text/css", ".pad"},        {"/icon.svg", "image/svg+xml", "<svg"},
        {"/favicon.ico", "image/svg+xml", "<svg"},
    };
    for (const auto &asset : assets) {
        auto reply = get(asset.path);
        ASSERT_TRUE(reply) << asset.path;
        EXPECT_EQ(reply->status, 200) << asset.path;
        // rfind with position 0 matches only at the start, so this is a prefix test. A parameter
        // after the type, such as a charset, does not make it fail.
        EXPECT_EQ(reply->header("Content-Type").rfind(asset.type, 0), 0u) << asset.path;
        EXPECT_NE(reply->body.find(asset.piece), std::string::npos) << asset.path;
        EXPECT_EQ(reply->body.find(panel_->token()), std::string::npos) << asset.path;
        EXPECT_EQ(reply->header("Set-Cookie"), "") << asset.path;
    }
    // A request that does show the token must not be answered with a cookie either; the header
    // stays the one way to present it.
    auto facts = get("/api/panel", withToken());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->status, 200);
    EXPECT_EQ(facts->header("Set-Cookie"), "");
    // The token stands after the '#'. Browsers keep that part of an address to themselves and do
    // not send it with the request.
    EXPECT_EQ(panel_->pageAddress("127.0.0.1"),
              "http://127.0.0.1:" + std::to_string(panel_->port()) + "/#token=" + panel_->token());
}

// Every near miss of the token gets 403 on each API path, and the record at the end shows that no
// camera was addressed.
TEST_F(WebPanelTest, WithoutTheRightTokenNothingIsServedOrSent) {
    const std::string token = panel_->token();
    std::string wrong = token;
    // Swaps one character for a different hex digit. The length and the alphabet stay right, so
    // only a comparison of the value itself can tell the two apart.
    wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
    // Only the token header counts: a cookie or the address carry nothing.
    const struct {
        const char *what;
        std::string query;
        HeaderList headers;
    } cases[] = {
        {"no token", "", {}},
        {"wrong token", "", {{ACCESS_TOKEN_HEADER, wrong}}},
        {"token cut short", "", {{ACCESS_TOKEN_HEADER, token.substr(0, 31)}}},
        {"token in upper case", "", {{ACCESS_TOKEN_HEADER, upper(token)}}},
        {"token header twice", "", {{ACCESS_TOKEN_HEADER, token}, {ACCESS_TOKEN_HEADER, token}}},
        {"token as the cookie of old",
         "",
         {{"Cookie", "kvhost_token_" + std::to_string(panel_->port()) + "=" + token}}},
        {"token in the address", "?token=" + token, {}},
        {"token in another header", "", {{"Authorization", "Bearer " + token}}},
    };
    for (const auto &c : cases) {
        // The unknown path /api/nothing also answers 403 here, although it is 404 for a token
        // holder. The token is therefore judged before the path, and a caller without it does not
        // learn which paths exist.
        for (const std::string &path : {"/api/panel", "/api/events", "/api/nothing"}) {
            auto reply = get(path + c.query, c.headers);
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->status, 403) << c.what << ": " << path;
            // The refusal must not carry the panel's facts along in its body.
            EXPECT_EQ(reply->body.find("cameras"), std::string::npos) << c.what;
        }
        // All five paths get the same move body, which does not suit most of them. The answer must
        // still be 403 and not 400, since the token is judged before the body.
        for (const std::string &path : {"/api/move", "/api/stop", "/api/press", "/api/preset", "/api/heartbeat"}) {
            auto reply = post(path + c.query, R"({"address":1,"pan":300,"tilt":0,"zoom":0})", c.headers);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 403) << c.what << ": " << path;
        }
    }
    EXPECT_TRUE(control_.calls().empty());
}

// Each request carries the right token, so the refusal can only come from the method, the path or
// the content type.
TEST_F(WebPanelTest, StateChangesArePostsWithJsonAndNothingElse) {
    const struct {
        const char *method;
        const char *path;
        int status;
    } cases[] = {
        {"GET", "/api/move", 405},    {"GET", "/api/stop", 405},    {"PUT", "/api/move", 405},
        {"DELETE", "/api/stop", 405}, {"PATCH", "/api/press", 405}, {"POST", "/", 405},
        {"POST", "/api/panel", 405},  {"POST", "/api/events", 405}, {"GET", "/api/nothing", 404},
    };
    // A known path with the wrong method gives 405 and an unknown path 404. The rows include POST
    // on paths that are only read, as well as GET on paths that change something.
    for (const auto &c : cases) {
        auto reply = httpRequest(panel_->port(), c.method, c.path, withToken(),
                                 R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "application/json");
        ASSERT_TRUE(reply) << c.method << " " << c.path;
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path;
    }
    // The body is valid JSON and only its label differs. An HTML form on another site can send
    // text/plain without a preflight, but not application/json, so the type has to be enforced.
    auto plain = httpRequest(panel_->port(), "POST", "/api/move", withToken(),
                             R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 415);
    EXPECT_TRUE(control_.calls().empty());
}

// A browser asks with OPTIONS before it sends a cross-site request with a custom header. Without
// Access-Control- headers in the answer it does not go on.
TEST_F(WebPanelTest, NoCorsAndNoOtherSite) {
    auto reply = httpRequest(panel_->port(), "OPTIONS", "/api/move",
                             withToken({{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}}));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->status, 200);
    // Compares only the start of each header name, so it catches the whole family and not just
    // Access-Control-Allow-Origin.
    for (const auto &header : reply->headers) EXPECT_NE(header.first.rfind("Access-Control-", 0), 0u) << header.first;

    // The token is right here, yet the foreign Origin alone is enough for 403. The same request
    // with the panel's own origin passes below.
    auto foreign = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})",
                        withToken({{"Origin", "http://evil.example"}}));
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    auto own = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})",
                    withToken({{"Origin", "http://127.0.0.1:" + std::to_string(panel_->port())}}));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    for (const auto &header : own->headers) EXPECT_NE(header.first.rfind("Access-Control-", 0), 0u) << header.first;
    // Three requests were sent and one call arrived, so neither the preflight nor the foreign move
    // reached the camera.
    EXPECT_EQ(control_.calls(), std::vector<std::string>{"move 1 300 0 0"});
}

TEST_F(WebPanelTest, EveryListenerServesOnlyTheNamesItAnswersOn) {
    // The same rules on every address: on 0.0.0.0 the machine's own
    // addresses (here a documentation address), its names and loopback.
    WebPanelOptions options;
    // A second panel runs beside the fixture's. It has its own control, so the calls that came in
    // through each listener can be counted apart.
    options.listen = {"0.0.0.0", 0};
    options.machineAddresses = {"192.0.2.7"};
    options.allowedHosts = {"camera-pc.example"};
    RecordingControl everywhereControl{{1, 4}};
    WebPanel everywhere(everywhereControl, moduleLikeFacts(), options);
    std::string error;
    ASSERT_TRUE(everywhere.start(error)) << error;

    const struct {
        bool onEveryAddress;
        std::string name;  // the Host header without its port
        int status;
    } cases[] = {
        {false, "127.0.0.1", 200},          {false, "localhost", 200},    {false, "[::1]", 200},
        {false, "[::ffff:127.0.0.1]", 200}, {false, "evil.example", 403}, {false, "localhost.evil.example", 403},
        {false, "192.0.2.7", 403},          {true, "192.0.2.7", 200},     {true, "camera-pc.example", 200},
        {true, "CAMERA-PC.example", 200},   {true, "127.0.0.1", 200},     {true, "[::ffff:7f00:1]", 200},
        {true, "evil.example", 403},        {true, "192.0.2.8", 403},     {true, "camera-pc.example.evil.example", 403},
    };
    for (const auto &c : cases) {
        const int port = c.onEveryAddress ? everywhere.port() : panel_->port();
        const std::string token = c.onEveryAddress ? everywhere.token() : panel_->token();
        const std::string host = c.name + ":" + std::to_string(port);
        // A page of that name would send its own origin, which passes the Origin check.
        const HeaderList headers = {{"Host", host}, {"Origin", "http://" + host}, {ACCESS_TOKEN_HEADER, token}};
        auto move = httpRequest(port, "POST", "/api/move", headers, R"({"address":1,"pan":300,"tilt":0,"zoom":0})",
                                "application/json");
        ASSERT_TRUE(move) << host;
        EXPECT_EQ(move->status, c.status) << host << (c.onEveryAddress ? " on 0.0.0.0" : " on 127.0.0.1");
        // The page needs no token, but the rule for the Host header holds for it too, with the
        // same status as for the move.
        EXPECT_EQ(httpRequest(port, "GET", "/", {{"Host", host}})->status, c.status) << host;
    }
    const std::string port = std::to_string(panel_->port());
    // The port belongs to the name: another port, no port, and the right port with a 0 added are
    // all refused. The last one begins with the correct text, so a prefix comparison would let it
    // through.
    for (const std::string &wrongPort :
         {std::string("127.0.0.1:1"), std::string("127.0.0.1"), "localhost:" + port + "0"}) {
        auto reply = get("/", {{"Host", wrongPort}});
        EXPECT_EQ(reply->status, 403) << wrongPort;
    }
    everywhere.stop();
    // These are the rows that expect 200: four on the loopback panel and five on 0.0.0.0. A new
    // row with status 200 raises one of the two counts.
    EXPECT_EQ(control_.calls().size(), 4u);
    EXPECT_EQ(everywhereControl.calls().size(), 5u);
}

// The requests are written out byte by byte because a doubled or absent Host header has to arrive
// exactly as it stands here.
TEST_F(WebPanelTest, ARequestNamesItsHostExactlyOnce) {
    const std::string own = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n";
    const std::string token = std::string(ACCESS_TOKEN_HEADER) + ": " + panel_->token() + "\r\n";
    const std::string move = R"({"address":1,"pan":300,"tilt":0,"zoom":0})";
    // Ends the header block and adds the body, so it must come last in the request. The token,
    // type and length are all right, which leaves the Host header as the only reason for a 400.
    const std::string body =
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(move.size()) + "\r\n\r\n" + move;
    const struct {
        const char *what;
        std::string headers;
    } cases[] = {
        {"two Host headers, the first its own", own + "Host: evil.example\r\n"},
        {"two Host headers, the second its own", "Host: evil.example\r\n" + own},
        {"the same Host twice", own + own},
        {"no Host", ""},
    };
    for (const auto &c : cases) {
        std::string answer = rawExchange(panel_->port(), "POST /api/move HTTP/1.1\r\n" + c.headers + token + body);
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << c.what << ": " << answer.substr(0, 200);
    }
    EXPECT_TRUE(control_.calls().empty());
}

// The rows depend on their order. The stop ends the leases that the two moves began, and this is
// why the heartbeat after it finds "leased":false. They also have to finish within one lease, or a
// lease stop would appear among the calls.
TEST_F(WebPanelTest, EachRequestReachesTheCameraAsOneCall) {
    const struct {
        const char *path;
        const char *body;
        std::vector<std::string> calls;
        const char *answer;
    } cases[] = {
        {"/api/move", R"({"address":1,"pan":300,"tilt":-2147483648,"zoom":0})", {"move 1 300 -2147483648 0"}, "ok"},
        {"/api/move", R"({"zoom":-1,"tilt":0,"pan":0,"address":4})", {"move 4 0 0 -1"}, "ok"},
        {"/api/press", R"({"address":4,"button":"OPEN_CLOSE_MENU"})", {"press 4 OPEN_CLOSE_MENU"}, "ok"},
        {"/api/preset", R"({"address":1,"code":102,"preset":64})", {"execute 1 102 64"}, "\"result\":0"},
        {"/api/preset", R"({"address":1,"code":103,"preset":1})", {"execute 1 103 1"}, "\"result\":0"},
        {"/api/stop", "{}", {"move 1 0 0 0", "move 4 0 0 0"}, "ok"},
        {"/api/heartbeat", R"({"address":1})", {}, "\"leased\":false"},
    };
    for (const auto &c : cases) {
        // Remembers how long the record was, so the comparison below takes only the calls that
        // this row added. A heartbeat adds none.
        size_t before = control_.calls().size();
        auto reply = post(c.path, c.body);
        ASSERT_TRUE(reply) << c.body;
        EXPECT_EQ(reply->status, 200) << c.body << " -> " << reply->body;
        EXPECT_NE(reply->body.find(c.answer), std::string::npos) << reply->body;
        auto calls = control_.calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), c.calls) << c.body;
    }
}

// The control refuses each call here, and the panel has to pass its reason on to the page instead
// of answering ok. The stop names both cameras, because each of them was tried.
TEST_F(WebPanelTest, ABusyLineIs503WithItsReason) {
    control_.setLineBusy(true);
    const struct {
        const char *path;
        const char *body;
        const char *reason;
    } cases[] = {
        {"/api/press", R"({"address":4,"button":"OK"})", "line busy: camera 4 already has"},
        {"/api/preset", R"({"address":1,"code":102,"preset":3})", "line busy: camera 1 already has"},
        {"/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "line busy: camera 1 already has"},
        {"/api/stop", "{}", "line busy: cameras 1, 4 already have"},
    };
    for (const auto &c : cases) {
        auto reply = post(c.path, c.body);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, 503) << c.path;
        EXPECT_NE(reply->body.find(c.reason), std::string::npos) << c.path << " -> " << reply->body;
    }
    // A refused move holds no lease, so no stop follows it.
    std::this_thread::sleep_for(2 * LEASE);
    // Refused calls are recorded too: one each for press, preset and move, and two for the stop,
    // one per camera. A sixth would be a lease stop for a camera that never moved.
    EXPECT_EQ(control_.calls().size(), 5u);
}

// The rows take each way a body can be wrong: out of range, wrong type, missing, unknown or
// repeated field, no object at all, and values the module does not announce. 2147483648 and
// -2147483649 are each one step outside the 32-bit range.
TEST_F(WebPanelTest, BadInputIs400WithItsReasonAndSendsNothing) {
    const struct {
        const char *path;
        std::string body;
        const char *reason;
    } cases[] = {
        {"/api/move", R"({"address":1,"pan":2147483648,"tilt":0,"zoom":0})", "pan must be an integer from -2147483648"},
        {"/api/move", R"({"address":1,"pan":0,"tilt":-2147483649,"zoom":0})", "tilt must be an integer"},
        {"/api/move", R"({"address":1,"pan":1.5,"tilt":0,"zoom":0})", "got 1.5"},
        {"/api/move", R"({"address":1,"pan":"300","tilt":0,"zoom":0})", "got \"300\""},
        {"/api/move", R"({"address":1,"pan":300,"tilt":0})", "missing field zoom"},
        {"/api/move", R"({"address":7,"pan":300,"tilt":0,"zoom":0})",
         "address 7 is not a camera on this line (cameras: 1, 4)"},
        {"/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0,"speed":9})", "unknown field \"speed\""},
        {"/api/heartbeat", R"({"address":1,"bogus":2})", "unknown field \"bogus\""},
        {"/api/press", R"({"address":1,"button":"OK","hold":true})", "unknown field \"hold\""},
        {"/api/preset", R"({"address":1,"code":102,"preset":5,"slot":2})", "unknown field \"slot\""},
        {"/api/stop", R"({"address":1})", "unknown field \"address\""},
        {"/api/move", R"({"address":1,"pan":300,"pan":0,"tilt":0,"zoom":0})", "given twice"},
        {"/api/move", R"([1,300,0,0])", "not a flat JSON object"},
        {"/api/move", "address=1&pan=300", "not a flat JSON object"},
        {"/api/move", "", "not a flat JSON object"},
        {"/api/press", R"({"address":1,"button":"BOGUS"})", "button \"BOGUS\" is not one the module announces"},
        {"/api/press", R"({"address":1,"button":"ok"})", "is not one the module announces"},
        {"/api/press", R"({"address":1,"button":5})", "button must be a string"},
        {"/api/preset", R"({"address":1,"code":102,"preset":0})", "preset must be an integer from 1 to 64, got 0"},
        {"/api/preset", R"({"address":1,"code":103,"preset":65})", "from 1 to 64, got 65"},
        {"/api/preset", R"({"address":1,"code":104,"preset":5})",
         "code 104 is not a preset command (102 preset, 103 preset + 100)"},
        {"/api/preset", R"({"address":1,"code":102,"preset":"5"})", "preset must be an integer"},
        {"/api/heartbeat", R"({})", "missing field address"},
    };
    for (const auto &c : cases) {
        auto reply = post(c.path, c.body);
        ASSERT_TRUE(reply) << c.body;
        EXPECT_EQ(reply->status, 400) << c.path << " " << c.body;
        // The reply is parsed first because a reason can contain quotes, as in got "300", which
        // are escaped in the raw body.
        Json answer;
        std::string error;
        ASSERT_TRUE(parseJsonObject(reply->body, answer, error)) << reply->body;
        EXPECT_NE(answer.value("error", "").find(c.reason), std::string::npos) << c.body << " -> " << reply->body;
    }
    // Trailing spaces are valid after a JSON object, so only the size of 341 bytes against the
    // limit of 256 can cause the refusal.
    auto large = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})" + std::string(300, ' '));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_TRUE(control_.calls().empty());
}

// The page sends one move and then no heartbeat, so the lease of 300ms runs out.
TEST_F(WebPanelTest, ASilentPageGetsItsCameraStoppedOnceAndIsTold) {
    EventStream page(panel_->port(), panel_->token());
    // The stream must be established before the move, or the lease-stop event could not be
    // expected on it.
    ASSERT_TRUE(page.waitFor("\"type\":\"hello\""));
    ASSERT_EQ(post("/api/move", R"({"address":4,"pan":300,"tilt":0,"zoom":0})")->status, 200);
    // The first call is the move and the second the stop that the panel sends by itself.
    ASSERT_TRUE(control_.waitForCalls(2, 3000ms));
    EXPECT_TRUE(page.waitFor("\"type\":\"lease-stop\",\"address\":4"));
    // Three more leases pass, long enough for a repeated stop to show up in the record.
    std::this_thread::sleep_for(3 * LEASE);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 4 300 0 0", "move 4 0 0 0"}));
    // A heartbeat that comes late does not set the camera moving again.
    auto late = post("/api/heartbeat", R"({"address":4})");
    EXPECT_NE(late->body.find("\"leased\":false"), std::string::npos);
    EXPECT_EQ(control_.calls().size(), 2u);
}

// The motion is held for four leases, 1200ms, with a heartbeat every 50ms. Without renewal it
// would have been stopped after the first 300ms.
TEST_F(WebPanelTest, HeartbeatsKeepTheMotionAndAStopEndsTheLease) {
    ASSERT_EQ(post("/api/move", R"({"address":1,"pan":0,"tilt":0,"zoom":1})")->status, 200);
    const auto until = std::chrono::steady_clock::now() + 4 * LEASE;
    while (std::chrono::steady_clock::now() < until) {
        auto beat = post("/api/heartbeat", R"({"address":1})");
        ASSERT_NE(beat->body.find("\"leased\":true"), std::string::npos) << "the lease ran out under heartbeats";
        std::this_thread::sleep_for(LEASE / 6);
    }
    EXPECT_EQ(control_.calls(), std::vector<std::string>{"move 1 0 0 1"});
    // A move with all speeds at zero is a stop and gives up the lease. If the lease stayed, a
    // second "move 1 0 0 0" would follow during the 900ms below.
    ASSERT_EQ(post("/api/move", R"({"address":1,"pan":0,"tilt":0,"zoom":0})")->status, 200);
    std::this_thread::sleep_for(3 * LEASE);
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 1 0 0 1", "move 1 0 0 0"}));
}

// The steps form one story and cannot be reordered: each heartbeat is judged by who last moved or
// stopped the camera before it. A stop by b also counts as taking over, so a is told so
// afterwards.
TEST_F(WebPanelTest, AHeartbeatSaysWhenAnotherPageTookTheCameraOver) {
    const struct {
        const char *page;
        const char *path;
        const char *body;
        const char *answer;
        bool lineBusy = false;
    } steps[] = {
        {"a", "/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "ok"},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false)"},
        // A move the line refused takes nothing over.
        {"b", "/api/move", R"({"address":1,"pan":-300,"tilt":0,"zoom":0})", "line busy", true},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false)"},
        {"b", "/api/move", R"({"address":1,"pan":-300,"tilt":0,"zoom":0})", "ok"},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":false,"takenOver":true)"},
        {"b", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false)"},
        {"a", "/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "ok"},  // taken back
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false)"},
        {"b", "/api/stop", "{}", "ok"},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":false,"takenOver":true)"},
        {"a", "/api/move", R"({"address":4,"pan":0,"tilt":0,"zoom":1})", "ok"},
        {"a", "/api/heartbeat", R"({"address":4})", R"("leased":true,"takenOver":false)"},
    };
    // These steps leave seven calls in the record: four moves of camera 1, the refused one
    // included, two from the stop and one move of camera 4. The lease stop awaited below is
    // therefore the eighth.
    for (const auto &step : steps) {
        // Set anew for each step, so the busy line of one step does not last into the next.
        control_.setLineBusy(step.lineBusy);
        auto reply = post(step.path, step.body, asPage(step.page));
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->body.find(step.answer), std::string::npos)
            << "page " << step.page << " " << step.path << " " << step.body << " -> " << reply->body;
    }
    // Nobody took camera 4 over: when its lease runs out the heartbeat says only that.
    ASSERT_TRUE(control_.waitForCalls(8, 3000ms));  // the lease stop of camera 4
    auto late = post("/api/heartbeat", R"({"address":4})", asPage("a"));
    EXPECT_NE(late->body.find(R"("leased":false,"takenOver":false)"), std::string::npos) << late->body;

    // The heartbeats of a page that lost the camera keep no lease alive.
    ASSERT_EQ(post("/api/move", R"({"address":1,"pan":-300,"tilt":0,"zoom":0})", asPage("b"))->status, 200);
    // Page a keeps asking for two leases while b, which holds the camera, stays silent. The lease
    // must end in spite of the requests for the same camera.
    for (const auto until = std::chrono::steady_clock::now() + 2 * LEASE; std::chrono::steady_clock::now() < until;) {
        post("/api/heartbeat", R"({"address":1})", asPage("a"));
        std::this_thread::sleep_for(LEASE / 6);
    }
    EXPECT_EQ(control_.calls().back(), "move 1 0 0 0") << "the lease was renewed by the page that lost the camera";
}

// Two pages are connected before anything happens and a third joins after the line has failed,
// which shows both the live events and what a newcomer is given.
TEST_F(WebPanelTest, EveryPageSeesTheFramesAndTheFailedLine) {
    EventStream first(panel_->port(), panel_->token());
    EventStream second(panel_->port(), panel_->token());
    // The first state tells each page that the line works, and waiting for it makes sure both
    // streams are open before the frame is published.
    ASSERT_TRUE(first.waitFor("\"lineFailed\":false"));
    ASSERT_TRUE(second.waitFor("\"lineFailed\":false"));
    panel_->publishFrame({"[   0.500]", "02 41 44", ".AD", "camera 01: pan right step 4", "refresh"});
    for (EventStream *page : {&first, &second})
        EXPECT_TRUE(page->waitFor(R"("type":"frame","stamp":"[   0.500]","hex":"02 41 44","text":".AD",)"
                                  R"("meaning":"camera 01: pan right step 4","cause":"refresh")"));

    // From here on the panel refuses moves itself with the stored reason. The control is not
    // asked, which is why its record is still empty at the end.
    panel_->publishLineFailed("writing to /dev/ttyUSB0 failed: Input/output error");
    for (EventStream *page : {&first, &second}) EXPECT_TRUE(page->waitFor("\"type\":\"line-failed\""));
    auto refused = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})");
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("Input/output error"), std::string::npos);
    EventStream late(panel_->port(), panel_->token());
    EXPECT_TRUE(late.waitFor("\"lineFailed\":true"));
    EXPECT_TRUE(late.waitFor("camera 01: pan right step 4"));  // the recent frames come first
    EXPECT_TRUE(control_.calls().empty());
}

// The fifth request is only the fifth connection, well below the limit of eight, so it is the
// limit on pages that refuses it. The vector keeps the first four streams open meanwhile.
TEST_F(WebPanelTest, TooManyPagesAreRefused) {
    std::vector<std::unique_ptr<EventStream>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<EventStream>(panel_->port(), panel_->token()));
        // Waiting for the greeting makes sure this page is counted before the next one asks.
        ASSERT_TRUE(pages.back()->waitFor("hello"));
    }
    auto fifth = get("/api/events", withToken());
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->status, 503);
}

// These faults are found while the request is read, before any handler sees it, yet each answer
// must still carry a JSON error.
TEST_F(WebPanelTest, TheParserRefusesOversizedAndMalformedRequests) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n";
    const std::string auth = std::string(ACCESS_TOKEN_HEADER) + ": " + panel_->token() + "\r\n";
    const std::string move = R"({"address":1,"pan":300,"tilt":0,"zoom":0})";
    const struct {
        const char *what;
        std::string bytes;
        const char *status;
    } cases[] = {
        {"a header past its limit",
         "GET /api/panel HTTP/1.1\r\n" + host + auth + "X-Pad: " + std::string(16 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 "},
        {"a chunked body past its limit",
         "POST /api/move HTTP/1.1\r\n" + host + auth +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + "c8\r\n" + std::string(200, ' ') +
             "\r\n" + "c8\r\n" + std::string(200, ' ') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413 "},
        {"a declared length past its limit",
         "POST /api/move HTTP/1.1\r\n" + host + auth +
             "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n" + move,
         "HTTP/1.1 413 "},
        {"not HTTP", "hello camera\r\n\r\n", "HTTP/1.1 400 "},
        {"a target that is no path", "GET http://127.0.0.1/ HTTP/1.1\r\n" + host + auth + "\r\n", "HTTP/1.1 400 "},
    };
    for (const auto &c : cases) {
        std::string answer = rawExchange(panel_->port(), c.bytes);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 200);
        EXPECT_NE(answer.find("\"error\":"), std::string::npos) << c.what;
    }
    EXPECT_TRUE(control_.calls().empty());
}

TEST_F(WebPanelTest, ARefusalOrASilenceBeforeTheTokenEndsTheConnection) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n";
    const std::string auth = std::string(ACCESS_TOKEN_HEADER) + ": " + panel_->token() + "\r\n";
    const std::string move = "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    // What must happen to the connection after the answer. A token alone does not keep it open: a
    // 404 or 400 closes it as well, and only a served request with the token lets it stay.
    enum class Then { Closes, ClosesUnlessItShowsTheToken, StaysOpen };
    const struct {
        const char *what;
        std::string bytes;
        bool byteByByte;     // a little at a time, as a slow sender
        const char *answer;  // the status line, or none
        Then then;
    } cases[] = {
        {"no token", "GET /api/panel HTTP/1.1\r\n" + host + "\r\n", false, "HTTP/1.1 403 ", Then::Closes},
        {"no token, again and again", "GET /api/events HTTP/1.1\r\n" + host + "\r\n", false, "HTTP/1.1 403 ",
         Then::Closes},
        {"the token, for nothing served", "GET /api/nothing HTTP/1.1\r\n" + host + auth + "\r\n", false,
         "HTTP/1.1 404 ", Then::Closes},
        {"the token, with bad input", "POST /api/move HTTP/1.1\r\n" + host + auth + move, false, "HTTP/1.1 400 ",
         Then::Closes},
        {"the token, served", "GET /api/panel HTTP/1.1\r\n" + host + auth + "\r\n", false, "HTTP/1.1 200 ",
         Then::StaysOpen},
        // The page needs no token, and so admits no connection.
        {"the page, served", "GET / HTTP/1.1\r\n" + host + "\r\n", false, "HTTP/1.1 200 ",
         Then::ClosesUnlessItShowsTheToken},
        {"nothing sent", "", false, "", Then::Closes},
        {"half a header", "GET /api/panel HTTP/1.1\r\n" + host, false, "", Then::Closes},
        {"a header a byte at a time", "GET /api/panel HTTP/1.1\r\n" + host + auth + "\r\n", true, "", Then::Closes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before connecting, so the measured time is never shorter than what the panel
        // counted, and the lower bound below cannot fail for that reason.
        const auto opened = std::chrono::steady_clock::now();
        HeldConnection connection(panel_->port());
        if (c.byteByByte) {
            // closedWithin both paces the sender at 20ms a byte and ends the loop once the panel
            // hangs up. In 400ms about 20 bytes go out, while the token alone has at least 32, so
            // the header cannot be complete in time.
            for (size_t sent = 0; sent < c.bytes.size() && !connection.closedWithin(20ms); ++sent)
                connection.send(c.bytes.substr(sent, 1));
        } else {
            connection.send(c.bytes);
        }
        // An empty answer marks the rows that never complete a request. They must be closed in
        // silence.
        if (*c.answer == '\0') {
            ASSERT_TRUE(connection.closedWithin(FIRST_REQUEST_TIME + TIMER_SLACK));
            const auto open = std::chrono::steady_clock::now() - opened;
            // Closed neither before the time is up nor much after it. For the slow sender this
            // means that arriving bytes do not extend the time.
            EXPECT_GE(open, FIRST_REQUEST_TIME);
            EXPECT_LT(open, FIRST_REQUEST_TIME + TIMER_SLACK);
            EXPECT_EQ(connection.received(), "");
            continue;
        }
        ASSERT_TRUE(connection.waitFor(c.answer)) << connection.received();
        EXPECT_EQ(connection.received().rfind(c.answer, 0), 0u) << connection.received();
        if (c.then == Then::Closes) {
            // The short limit matters: within 150ms the timer cannot have fired, so the refusal
            // itself closed the connection.
            EXPECT_TRUE(connection.closedWithin(PROMPTLY)) << "a refused client stays connected";
            continue;
        }
        if (c.then == Then::ClosesUnlessItShowsTheToken) {
            // The page was served, but the timer keeps running because no token was shown.
            EXPECT_TRUE(connection.closedWithin(FIRST_REQUEST_TIME + TIMER_SLACK)) << "kept open without the token";
            continue;
        }
        // Stays open for 800ms without a request, twice the time granted before the token, so that
        // limit no longer applies to this connection.
        EXPECT_FALSE(connection.closedWithin(2 * FIRST_REQUEST_TIME)) << "a token holder's connection was closed";
        // The second request gets the same status line as the first. Searching from this offset
        // keeps the old answer from being taken for the new one.
        const size_t first = connection.received().size();
        connection.send(c.bytes);
        EXPECT_TRUE(connection.waitFor(c.answer, first)) << "no second answer";
    }
    EXPECT_TRUE(control_.calls().empty());
}

// The stream and the holder take two connections and the silent clients six, eight in all. One
// more silent client exceeds the budget, and the oldest silent one has to go, never a token
// holder.
TEST_F(WebPanelTest, WithoutTheTokenAFewConnectionsAtMostAndTheOldestMakesRoom) {
    EventStream page(panel_->port(), panel_->token());
    ASSERT_TRUE(page.waitFor("hello"));
    const std::string again = "GET /api/panel HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n" +
                              ACCESS_TOKEN_HEADER + ": " + panel_->token() + "\r\n\r\n";
    HeldConnection holder(panel_->port());
    holder.send(again);
    // The holder counts as one only after a served request, so this wait has to come before the
    // silent clients connect.
    ASSERT_TRUE(holder.waitFor("HTTP/1.1 200 "));

    std::vector<std::unique_ptr<HeldConnection>> silent;
    for (size_t i = 0; i < WITHOUT_TOKEN; ++i) silent.push_back(std::make_unique<HeldConnection>(panel_->port()));
    EXPECT_FALSE(silent.front()->closedWithin(50ms)) << "closed while the budget had room";
    silent.push_back(std::make_unique<HeldConnection>(panel_->port()));
    EXPECT_TRUE(silent[0]->closedWithin(PROMPTLY)) << "the oldest made no room";
    // Starts at 1 because silent[0] has just been closed. One newcomer may cost only one
    // connection.
    for (size_t i = 1; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->closedWithin(10ms)) << "a younger one closed";

    // With the budget full, a page's fresh request still gets in.
    auto served = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // The new connection has not shown its token when it is accepted, so it takes a place in the
    // same budget and the next oldest makes room.
    EXPECT_TRUE(silent[1]->closedWithin(PROMPTLY));

    // Many more without the token move no token holder.
    for (size_t i = 0; i < 4 * MAX_CONNECTIONS; ++i) silent.push_back(std::make_unique<HeldConnection>(panel_->port()));
    panel_->publishFrame({"[   0.100]", "02", ".", "still streaming", ""});
    EXPECT_TRUE(page.waitFor("still streaming"));
    const size_t first = holder.received().size();
    holder.send(again);
    EXPECT_TRUE(holder.waitFor("HTTP/1.1 200 ", first)) << "the token holder was closed";
    EXPECT_EQ(control_.calls(), std::vector<std::string>{"move 1 300 0 0"});
}

// Fills all eight places with token holders, which are not closed to make room, so a newcomer is
// refused instead.
TEST_F(WebPanelTest, ConnectionsPastTheLimitOfTokenHoldersAreRefusedUntilOthersClose) {
    std::vector<std::unique_ptr<EventStream>> pages;
    for (size_t i = 0; i < 2; ++i) {
        pages.push_back(std::make_unique<EventStream>(panel_->port(), panel_->token()));
        ASSERT_TRUE(pages.back()->waitFor("hello"));
    }
    // Token holders that keep their connections take the rest.
    const std::string shown = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n" + ACCESS_TOKEN_HEADER +
                              ": " + panel_->token() + "\r\n";
    const std::string move = R"({"address":1,"pan":300,"tilt":0,"zoom":0})";
    std::vector<std::unique_ptr<HeldConnection>> holders;
    // Returns only after the 200, because a connection counts as a token holder only from then on.
    // The vector keeps it open.
    auto holdOne = [&](const std::string &request) {
        holders.push_back(std::make_unique<HeldConnection>(panel_->port()));
        holders.back()->send(request);
        return holders.back()->waitFor("HTTP/1.1 200 ");
    };
    // Two pages and five holders make seven, which leaves a single place.
    while (pages.size() + holders.size() < MAX_CONNECTIONS - 1)
        ASSERT_TRUE(holdOne("GET /api/panel HTTP/1.1\r\n" + shown + "\r\n"));

    // The last one, first taken by a client without the token, which makes room for one with it.
    HeldConnection silent(panel_->port());
    EXPECT_FALSE(silent.closedWithin(50ms));
    ASSERT_TRUE(holdOne("POST /api/move HTTP/1.1\r\n" + shown + "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(move.size()) + "\r\n\r\n" + move));
    EXPECT_TRUE(silent.closedWithin(PROMPTLY));

    // All eight places now belong to token holders: two pages, five readers and the one that sent
    // the move.
    auto refused = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("too many connections are open (at most 8)"), std::string::npos) << refused->body;
    panel_->publishFrame({"[   0.100]", "02", ".", "still streaming", ""});
    for (auto &page : pages) EXPECT_TRUE(page->waitFor("still streaming"));

    // Closes the six held connections and leaves the pages open. The panel may notice this a
    // little later, so the request below is repeated for up to about a second.
    holders.clear();
    std::optional<HttpReply> served;
    for (int attempt = 0; attempt < 50 && !(served && served->status == 200); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(20ms);
        served = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})");
    }
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // One move came from the last holder and one from the request after the places were free. The
    // refused one in between left no call.
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 1 300 0 0", "move 1 300 0 0"}));
}

// Four senders go for the control at once while it holds the first call back. Their calls must
// queue up, and events and assets must still be delivered.
TEST_F(WebPanelTest, CallsIntoTheControlNeverOverlapAndABusyOneHoldsUpNoPage) {
    EventStream page(panel_->port(), panel_->token());
    ASSERT_TRUE(page.waitFor("hello"));
    control_.hold();  // the first call stays inside the control, as on a full line
    std::vector<std::thread> senders;
    for (int address : {1, 4, 1, 4})
        senders.emplace_back([this, address] {
            post("/api/move", "{\"address\":" + std::to_string(address) + R"(,"pan":300,"tilt":0,"zoom":0})");
        });
    // Makes sure a call is inside the control before the measurement starts, or the panel would
    // not be busy yet.
    ASSERT_TRUE(control_.waitForCalls(1, 3000ms));

    const auto before = std::chrono::steady_clock::now();
    panel_->publishFrame({"[   0.200]", "02", ".", "while the control is busy", ""});
    EXPECT_TRUE(page.waitFor("while the control is busy", 1000ms));
    auto script = get("/panel.js", withToken());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
    // All this time the other senders had the chance to enter, so a count of one shows that they
    // are waiting.
    EXPECT_EQ(control_.calls().size(), 1u) << "a second call went in beside the first";

    // Has to come before the joins: the senders wait for replies that depend on the held call, so
    // joining first would block.
    control_.release();
    for (auto &sender : senders) sender.join();
    EXPECT_EQ(control_.calls().size(), 4u);
    // The highest number of calls that were inside the control together. It also catches an
    // overlap after the release, which the count of one above could not show.
    EXPECT_EQ(control_.mostAtOnce(), 1u);
}

}  // namespace
