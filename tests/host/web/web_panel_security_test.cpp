// The panel's doors over real HTTP on the loopback: the token, the methods,
// CORS and the Host rules of every kind of listener.
#include <gtest/gtest.h>

#include <cctype>

#include "panel_fixture.h"

namespace {

// Takes its text by value and returns the changed copy, so the caller's token stays as it was.
std::string upper(std::string text) {
    // toupper is defined only for values of unsigned char and EOF, and a plain char may be
    // negative, hence the cast before the call.
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The assets are fetched with no token, since a browser loading the page has none to send yet. The
// script gets it from the address, after the # sign; browsers keep that part to themselves and do
// not send it to the server.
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
        // Only the beginning is compared, which leaves room for a parameter such as a charset
        // after the type.
        EXPECT_EQ(reply->header("Content-Type").rfind(asset.type, 0), 0u) << asset.path;
        EXPECT_NE(reply->body.find(asset.piece), std::string::npos) << asset.path;
        // Anyone who reaches the port can read these assets, so a token in one of them would give
        // it away.
        EXPECT_EQ(reply->body.find(panel_->token()), std::string::npos) << asset.path;
        // A header that is not there reads as an empty string here, so this demands that none was
        // sent.
        EXPECT_EQ(reply->header("Set-Cookie"), "") << asset.path;
    }
    // The same demand on a request with the right token, where a server that kept sessions would
    // set its cookie.
    auto facts = get("/api/panel", withToken());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->status, 200);
    EXPECT_EQ(facts->header("Set-Cookie"), "");
    EXPECT_EQ(panel_->pageAddress("127.0.0.1"),
              "http://127.0.0.1:" + std::to_string(panel_->port()) + "/#token=" + panel_->token());
}

// Sends every way of lacking the token to each kind of path, reads and commands alike. The unknown
// path is answered 403 here and 404 once the token is right, so without it a caller cannot learn
// which paths exist.
TEST_F(WebPanelTest, WithoutTheRightTokenNothingIsServedOrSent) {
    const std::string token = panel_->token();
    std::string wrong = token;
    // Swaps one character for another hexadecimal digit that is sure to differ. The wrong token
    // keeps its length and alphabet, so only a comparison of its content can refuse it.
    wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
    // Only the token header counts: a cookie or the address carry nothing.
    const struct {
        // The token given twice is refused although both copies are right, and the one cut short
        // has 31 of its 32 characters.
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
        for (const std::string &path : {"/api/panel", "/api/events", "/api/nothing"}) {
            auto reply = get(path + c.query, c.headers);
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->status, 403) << c.what << ": " << path;
            // The facts name the cameras under this key, so its absence shows that the refusal
            // does not carry the facts along.
            EXPECT_EQ(reply->body.find("cameras"), std::string::npos) << c.what;
        }
        for (const std::string &path : {"/api/move", "/api/stop", "/api/press", "/api/preset", "/api/heartbeat"}) {
            // One body serves all five paths. With the right token /api/stop would answer it with
            // 400 for its unknown fields, so the 403 shows that the token is checked before the
            // body.
            auto reply = post(path + c.query, R"({"address":1,"pan":300,"tilt":0,"zoom":0})", c.headers);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 403) << c.what << ": " << path;
        }
    }
    EXPECT_TRUE(control_.calls().empty());
}

// A known path with the wrong method is 405 and an unknown path 404. Token, body and content type
// are right in every row, which leaves the method or the path as the only reason.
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
    for (const auto &c : cases) {
        auto reply = httpRequest(panel_->port(), c.method, c.path, withToken(),
                                 R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "application/json");
        ASSERT_TRUE(reply) << c.method << " " << c.path;
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.path;
    }
    // A form on another site can post text/plain without the browser asking the server first, but
    // not application/json. Refusing the type with 415 closes that way to a command.
    auto plain = httpRequest(panel_->port(), "POST", "/api/move", withToken(),
                             R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 415);
    EXPECT_TRUE(control_.calls().empty());
}

TEST_F(WebPanelTest, NoCorsAndNoOtherSite) {
    // This is the question a browser asks before it sends a cross-site request with its own
    // headers. Without Access-Control headers in the answer it does not send the request itself.
    auto reply = httpRequest(panel_->port(), "OPTIONS", "/api/move",
                             withToken({{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}}));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->status, 200);
    // A result other than 0 means that the name does not begin with this prefix.
    for (const auto &header : reply->headers) EXPECT_NE(header.first.rfind("Access-Control-", 0), 0u) << header.first;

    const std::string ownHost = "127.0.0.1:" + std::to_string(panel_->port());
    // The second origin differs from the panel's own in its scheme alone, and "null" is what
    // browsers send for a page without an origin of its own, such as a sandboxed frame. All three
    // come with the right token.
    for (const std::string &origin : {std::string("http://evil.example"), "https://" + ownHost, std::string("null")}) {
        auto foreign =
            post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", withToken({{"Origin", origin}}));
        ASSERT_TRUE(foreign) << origin;
        EXPECT_EQ(foreign->status, 403) << origin;
    }
    // The counterpart to the refusals: the same request with the panel's own origin passes, so it
    // was the origin that failed the others.
    auto own =
        post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", withToken({{"Origin", "http://" + ownHost}}));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    for (const auto &header : own->headers) EXPECT_NE(header.first.rfind("Access-Control-", 0), 0u) << header.first;
    EXPECT_EQ(control_.calls(), std::vector<std::string>{"move 1 300 0 0"});
}

// Two more panels run beside the fixture's own, one on each wildcard address, and every row sends
// a move and a page request under one Host name. The requests are given a port and no address, so
// the Host header is what tells the names apart.
TEST_F(WebPanelTest, EveryListenerServesOnlyTheNamesItAnswersOn) {
    // The same rules on every address: on 0.0.0.0 and :: the machine's own
    // addresses (here documentation addresses), its names and loopback.
    enum Listener { LOOPBACK, EVERY_IPV4, EVERY_ADDRESS };
    // Each panel writes to the control it was built with, so the controls are declared first and
    // destroyed last. Held by pointer, a control also stays in place when the vector grows.
    std::vector<std::unique_ptr<RecordingControl>> controls;
    std::vector<std::unique_ptr<WebPanel>> panels;
    for (const char *host : {"0.0.0.0", "::"}) {
        WebPanelOptions options;
        // Port 0 lets the system pick a free one, so the real number has to be asked from the
        // panel once it has started.
        options.listen = {host, 0};
        options.machineAddresses = {"192.0.2.7"};
        if (std::string(host) == "::") options.machineAddresses.emplace_back("2001:db8::7");
        options.allowedHosts = {"camera-pc.example"};
        controls.push_back(std::make_unique<RecordingControl>(std::vector<int>{1, 4}));
        panels.push_back(std::make_unique<WebPanel>(*controls.back(), moduleLikeFacts(), options));
        std::string error;
        ASSERT_TRUE(panels.back()->start(error)) << error;
    }

    const struct {
        Listener listener;
        std::string name;  // the Host header without its port
        int status;
    } cases[] = {
        {LOOPBACK, "127.0.0.1", 200},
        {LOOPBACK, "localhost", 200},
        {LOOPBACK, "[::1]", 200},
        {LOOPBACK, "[::ffff:127.0.0.1]", 200},
        {LOOPBACK, "evil.example", 403},
        {LOOPBACK, "localhost.evil.example", 403},
        {LOOPBACK, "192.0.2.7", 403},
        {EVERY_IPV4, "192.0.2.7", 200},
        {EVERY_IPV4, "camera-pc.example", 200},
        {EVERY_IPV4, "CAMERA-PC.example", 200},
        {EVERY_IPV4, "127.0.0.1", 200},
        {EVERY_IPV4, "[::ffff:7f00:1]", 200},
        {EVERY_IPV4, "evil.example", 403},
        {EVERY_IPV4, "192.0.2.8", 403},
        {EVERY_IPV4, "camera-pc.example.evil.example", 403},
        {EVERY_IPV4, "[2001:db8::7]", 403},
        {EVERY_ADDRESS, "[2001:db8::7]", 200},
        {EVERY_ADDRESS, "[2001:DB8:0:0::7]", 200},
        {EVERY_ADDRESS, "192.0.2.7", 200},
        {EVERY_ADDRESS, "[::1]", 200},
        {EVERY_ADDRESS, "[2001:db8::8]", 403},
        {EVERY_ADDRESS, "evil.example", 403},
    };
    const char *names[] = {"127.0.0.1", "0.0.0.0", "::"};
    size_t moved[] = {0, 0, 0};
    for (const auto &c : cases) {
        // LOOPBACK is 0 and stands for the fixture's panel, so EVERY_IPV4 = 1 leads to panels[0]
        // and EVERY_ADDRESS = 2 to panels[1]. The enum, the loop that starts the panels and the
        // names array have to keep the same order.
        const WebPanel &panel = c.listener == LOOPBACK ? *panel_ : *panels[c.listener - 1];
        const std::string host = c.name + ":" + std::to_string(panel.port());
        // A page of that name would send its own origin, which passes the Origin check.
        const HeaderList headers = {{"Host", host}, {"Origin", "http://" + host}, {ACCESS_TOKEN_HEADER, panel.token()}};
        auto move = httpRequest(panel.port(), "POST", "/api/move", headers, MOVE_1, "application/json");
        ASSERT_TRUE(move) << host;
        EXPECT_EQ(move->status, c.status) << host << " on " << names[c.listener];
        // The page takes no token, so here the Host rule is the only thing that can refuse.
        EXPECT_EQ(httpRequest(panel.port(), "GET", "/", {{"Host", host}})->status, c.status) << host;
        if (c.status == 200) ++moved[c.listener];
    }
    const std::string port = std::to_string(panel_->port());
    // A good name is not enough, the port has to match whole. With port 8850 the last entry would
    // be localhost:88500, which a comparison of the beginning alone would let through.
    for (const std::string &wrongPort :
         {std::string("127.0.0.1:1"), std::string("127.0.0.1"), "localhost:" + port + "0"}) {
        auto reply = get("/", {{"Host", wrongPort}});
        EXPECT_EQ(reply->status, 403) << wrongPort;
    }
    for (auto &panel : panels) panel->stop();
    // The recorded calls have to equal the accepted rows, listener by listener, so no refused move
    // was carried out and none went to another panel's control.
    EXPECT_EQ(control_.calls().size(), moved[LOOPBACK]);
    EXPECT_EQ(controls[0]->calls().size(), moved[EVERY_IPV4]);
    EXPECT_EQ(controls[1]->calls().size(), moved[EVERY_ADDRESS]);
}

}  // namespace
