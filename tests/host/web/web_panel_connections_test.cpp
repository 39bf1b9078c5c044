// Who holds the panel's connections, over real sockets on the loopback:
// a refusal or a silence ends a connection without the token, crowds
// without it close each other in a fixed order and never a token holder or
// a request that came whole, and calls into the control never overlap.
#include <gtest/gtest.h>

#include <iterator>
#include <thread>

#include "panel_fixture.h"

namespace {

TEST_F(WebPanelTest, ARefusalOrASilenceBeforeTheTokenEndsTheConnection) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n";
    const std::string auth = std::string(ACCESS_TOKEN_HEADER) + ": " + panel_->token() + "\r\n";
    const std::string move = "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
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
        const auto opened = std::chrono::steady_clock::now();
        HeldConnection connection(panel_->port());
        if (c.byteByByte) {
            for (size_t sent = 0; sent < c.bytes.size() && !connection.closedWithin(20ms); ++sent)
                connection.send(c.bytes.substr(sent, 1));
        } else {
            connection.send(c.bytes);
        }
        if (*c.answer == '\0') {
            ASSERT_TRUE(connection.closedWithin(FIRST_REQUEST_TIME + TIMER_SLACK));
            const auto open = std::chrono::steady_clock::now() - opened;
            EXPECT_GE(open, FIRST_REQUEST_TIME);
            EXPECT_LT(open, FIRST_REQUEST_TIME + TIMER_SLACK);
            EXPECT_EQ(connection.received(), "");
            continue;
        }
        ASSERT_TRUE(connection.waitFor(c.answer)) << connection.received();
        EXPECT_EQ(connection.received().rfind(c.answer, 0), 0u) << connection.received();
        if (c.then == Then::Closes) {
            EXPECT_TRUE(connection.closedWithin(PROMPTLY)) << "a refused client stays connected";
            continue;
        }
        if (c.then == Then::ClosesUnlessItShowsTheToken) {
            EXPECT_TRUE(connection.closedWithin(FIRST_REQUEST_TIME + TIMER_SLACK)) << "kept open without the token";
            continue;
        }
        EXPECT_FALSE(connection.closedWithin(2 * FIRST_REQUEST_TIME)) << "a token holder's connection was closed";
        const size_t first = connection.received().size();
        connection.send(c.bytes);
        EXPECT_TRUE(connection.waitFor(c.answer, first)) << "no second answer";
    }
    EXPECT_TRUE(control_.calls().empty());
}

using Connections = std::vector<std::unique_ptr<HeldConnection>>;

// Opens count connections, each sending what it is given (nothing: silent),
// and waits until the server has read it.
void open(Connections &into, int port, size_t count, const std::string &sent) {
    for (size_t i = 0; i < count; ++i) {
        into.push_back(std::make_unique<HeldConnection>(port));
        into.back()->send(sent);
    }
    std::this_thread::sleep_for(30ms);
}

// Which of the connections the server has closed, as a row of 'x' (closed)
// and '.' (open).
std::string closedOnes(const Connections &connections) {
    std::string shown;
    for (const auto &connection : connections) shown += connection->closedWithin(5ms) ? 'x' : '.';
    return shown;
}

TEST_F(WebPanelTest, CrowdsWithoutTheTokenMakeRoomInAFixedOrder) {
    const std::string partial = "GET / HTTP/1.1\r\n";  // a request begun, never ended
    const struct {
        const char *what;
        size_t talkers;     // connections with a request begun, opened first
        size_t silentOnes;  // then connections that send nothing
        size_t newTalkers;  // then more with a request begun
        const char *talkersClosed;
        const char *silentClosed;
        const char *newTalkersClosed;
    } cases[] = {
        {"silent ones close the silent one that waited longest", 0, SILENT + 2, 0, "", "xx......", ""},
        {"a request begun is not closed for connections that send nothing", WITHOUT_TOKEN, 3 * SILENT, 0, "....",
         "xxxxxxxxxxxx......", ""},
        {"a new talker closes the one whose request began longest ago", WITHOUT_TOKEN, 0, 2, "xx..", "", ".."},
        // Each new connection waits silent until its request is read: the
        // silent ones leave room for it.
        {"silent ones stay while talkers close each other", WITHOUT_TOKEN, SILENT - WITHOUT_TOKEN, WITHOUT_TOKEN,
         "xxxx", "..", "...."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Connections talkers;
        Connections silentOnes;
        Connections newTalkers;
        open(talkers, panel_->port(), c.talkers, partial);
        open(silentOnes, panel_->port(), c.silentOnes, "");
        open(newTalkers, panel_->port(), c.newTalkers, partial);
        EXPECT_EQ(closedOnes(talkers), c.talkersClosed);
        EXPECT_EQ(closedOnes(silentOnes), c.silentClosed);
        EXPECT_EQ(closedOnes(newTalkers), c.newTalkersClosed);
        // Whatever the crowd, a whole request gets its answer.
        auto served = post("/api/move", MOVE_1);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
    }
    EXPECT_EQ(control_.calls().size(), std::size(cases));
}

TEST_F(WebPanelTest, ATokenHoldersConnectionsAreKeptWhateverComesWithoutTheToken) {
    EventStream page(panel_->port(), panel_->token());
    ASSERT_TRUE(page.waitFor("hello"));
    const std::string again = shown("GET /api/panel HTTP/1.1") + "\r\n";
    HeldConnection holder(panel_->port());
    holder.send(again);
    ASSERT_TRUE(holder.waitFor("HTTP/1.1 200 "));

    Connections crowd;
    open(crowd, panel_->port(), 4 * SILENT, "");
    open(crowd, panel_->port(), 4 * WITHOUT_TOKEN, "GET / HTTP/1.1\r\n");
    open(crowd, panel_->port(), 4 * WITHOUT_TOKEN, "GET /api/panel HTTP/1.1\r\n\r\n");  // refused: 400, no Host
    panel_->publishFrame({"[   0.100]", "02", ".", "still streaming", ""});
    EXPECT_TRUE(page.waitFor("still streaming"));
    const size_t first = holder.received().size();
    holder.send(again);
    EXPECT_TRUE(holder.waitFor("HTTP/1.1 200 ", first)) << "the token holder was closed";
}

TEST_F(WebPanelTest, ConnectionsPastTheLimitOfTokenHoldersAreRefusedUntilOthersClose) {
    std::vector<std::unique_ptr<EventStream>> pages;
    for (size_t i = 0; i < 2; ++i) {
        pages.push_back(std::make_unique<EventStream>(panel_->port(), panel_->token()));
        ASSERT_TRUE(pages.back()->waitFor("hello"));
    }
    // Token holders that keep their connections take the rest.
    Connections holders;
    auto holdOne = [&](const std::string &request) {
        holders.push_back(std::make_unique<HeldConnection>(panel_->port()));
        holders.back()->send(request);
        return holders.back()->waitFor("HTTP/1.1 200 ");
    };
    while (pages.size() + holders.size() < MAX_CONNECTIONS - 1)
        ASSERT_TRUE(holdOne(shown("GET /api/panel HTTP/1.1") + "\r\n"));

    // The last place, first taken by a request begun without the token,
    // which makes room for a whole one with it.
    HeldConnection talker(panel_->port());
    talker.send("GET / HTTP/1.1\r\n");
    EXPECT_FALSE(talker.closedWithin(50ms));
    ASSERT_TRUE(holdOne(shown("POST /api/move HTTP/1.1") + jsonBody(MOVE_1)));
    EXPECT_TRUE(talker.closedWithin(PROMPTLY));
    HeldConnection silent(panel_->port());  // waits apart, and may still come in

    auto refused = post("/api/move", MOVE_1);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("too many connections are open (at most 8)"), std::string::npos) << refused->body;
    panel_->publishFrame({"[   0.100]", "02", ".", "still streaming", ""});
    for (auto &page : pages) EXPECT_TRUE(page->waitFor("still streaming"));

    holders.clear();
    std::optional<HttpReply> served;
    for (int attempt = 0; attempt < 50 && !(served && served->status == 200); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(20ms);
        served = post("/api/move", MOVE_1);
    }
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    silent.send(shown("GET /api/panel HTTP/1.1") + "\r\n");
    EXPECT_TRUE(silent.waitFor("HTTP/1.1 200 "));
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 1 300 0 0", "move 1 300 0 0"}));
}

TEST_F(WebPanelTest, CallsIntoTheControlNeverOverlapAndABusyOneHoldsUpNoPage) {
    EventStream page(panel_->port(), panel_->token());
    ASSERT_TRUE(page.waitFor("hello"));
    control_.hold();  // the first call stays inside the control, as on a full line
    std::vector<std::thread> senders;
    for (int address : {1, 4, 1, 4})
        senders.emplace_back([this, address] {
            post("/api/move", "{\"address\":" + std::to_string(address) + R"(,"pan":300,"tilt":0,"zoom":0})");
        });
    ASSERT_TRUE(control_.waitForCalls(1, 3000ms));

    const auto before = std::chrono::steady_clock::now();
    panel_->publishFrame({"[   0.200]", "02", ".", "while the control is busy", ""});
    EXPECT_TRUE(page.waitFor("while the control is busy", 1000ms));
    auto script = get("/panel.js", withToken());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(control_.calls().size(), 1u) << "a second call went in beside the first";

    control_.release();
    for (auto &sender : senders) sender.join();
    EXPECT_EQ(control_.calls().size(), 4u);
    EXPECT_EQ(control_.mostAtOnce(), 1u);
}

}  // namespace
