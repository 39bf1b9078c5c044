// The dead-man leases on a clock the test moves, takeovers and STOP ALL as
// the heartbeats and the pages' events tell them, and the events every page
// gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel_fixture.h"

namespace {

// The whole call as the control records it, cause included. The tests compare it word for word, so
// rewording the lease message breaks them here, in the event text below and in the copy for camera
// 1 further down.
const std::string LEASE_STOP_4 = "stop 4 (lease ended: the page was silent for 0.3 s)";

// The clock is taken to just short of the lease and then just past it: LEASE - 1ms, then 2ms more,
// makes LEASE + 1ms. The exact call lists on both sides show no stop before the end and a single
// one after it.
TEST_F(WebPanelTest, ASilentPageGetsItsCameraStoppedOnceWithItsCauseAndEveryoneIsTold) {
    EventStream page(panel_->port(), panel_->token());
    ASSERT_TRUE(page.waitFor("\"type\":\"hello\""));
    ASSERT_EQ(post("/api/move", R"({"address":4,"pan":300,"tilt":0,"zoom":0})")->status, 200);
    clock_.advance(LEASE - 1ms);
    // Asks about camera 1, which has no lease, so it must not renew camera 4's. It also puts a
    // request through the panel just before the end, which must not bring the stop forward.
    ASSERT_NE(post("/api/heartbeat", R"({"address":1})")->body.find("\"leased\":false"), std::string::npos);
    EXPECT_EQ(control_.calls(), std::vector<std::string>{"move 4 300 0 0"}) << "stopped before the lease ran out";

    clock_.advance(2ms);  // the watchdog's next tick stops it
    // Three calls are the move, the stop and the notice. The wait is in real time because the
    // lease runs on the test's clock but the stop comes from the watchdog's own tick.
    ASSERT_TRUE(control_.waitForCalls(3, 3000ms));
    EXPECT_TRUE(
        page.waitFor(R"("type":"lease-stop","address":4,"message":"lease ended: the page was silent for 0.3 s)"));
    clock_.advance(10 * LEASE);
    // A heartbeat that comes late does not set the camera moving again.
    auto late = post("/api/heartbeat", R"({"address":4})");
    EXPECT_NE(late->body.find("\"leased\":false"), std::string::npos);
    EXPECT_EQ(control_.calls(),
              (std::vector<std::string>{"move 4 300 0 0", LEASE_STOP_4,
                                        "notice: camera 4: lease ended: the page was silent for 0.3 s, stopped"}));
}

// Covers the exact boundary: with the clock at LEASE and not a millisecond more, the lease is
// already over.
TEST_F(WebPanelTest, ALeaseThatRanOutIsStoppedBeforeTheNextRequest) {
    ASSERT_EQ(post("/api/move", R"({"address":4,"pan":300,"tilt":0,"zoom":0})")->status, 200);
    clock_.advance(LEASE);
    // The heartbeat comes as the lease ends: too late, whatever the watchdog's tick.
    EXPECT_NE(post("/api/heartbeat", R"({"address":4})")->body.find("\"leased\":false"), std::string::npos);
    // Index 1 follows the move at index 0. The stop must be recorded by the time the heartbeat is
    // answered, so there is no wait here.
    EXPECT_EQ(control_.calls().at(1), LEASE_STOP_4);
}

// Twelve beats half a lease apart cover six leases. Without renewal the second beat, at 2 * LEASE
// / 2, would already find the lease over.
TEST_F(WebPanelTest, HeartbeatsKeepTheMotionAndAStopEndsTheLease) {
    ASSERT_EQ(post("/api/move", R"({"address":1,"pan":0,"tilt":0,"zoom":1})")->status, 200);
    for (int beat = 0; beat < 12; ++beat) {
        clock_.advance(LEASE / 2);
        auto answer = post("/api/heartbeat", R"({"address":1})");
        ASSERT_NE(answer->body.find("\"leased\":true"), std::string::npos) << "beat " << beat << ": " << answer->body;
    }
    // Heartbeats renew the lease inside the panel and add no calls to the control.
    EXPECT_EQ(control_.calls(), std::vector<std::string>{"move 1 0 0 1"});
    // A move with all three speeds at zero is the stop here. It ends the lease, so three more
    // leases of silence add no lease stop to the list.
    ASSERT_EQ(post("/api/move", R"({"address":1,"pan":0,"tilt":0,"zoom":0})")->status, 200);
    clock_.advance(3 * LEASE);
    EXPECT_NE(post("/api/heartbeat", R"({"address":1})")->body.find("\"leased\":false"), std::string::npos);
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 1 0 0 1", "move 1 0 0 0"}));
}

TEST_F(WebPanelTest, AHeartbeatSaysWhetherAnotherPageTookTheCameraOverOrPressedStopAll) {
    // The steps share one panel and run in order, each relying on the state the earlier ones left,
    // so they can't be reordered. The clock stands still throughout, so a lost lease here comes
    // from a takeover or STOP ALL and not from time.
    const struct {
        const char *page;
        const char *path;
        const char *body;
        // A piece of text looked for anywhere in the reply, not the whole body.
        const char *answer;
    } steps[] = {
        {"a", "/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "ok"},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false,"stoppedAll":false)"},
        {"b", "/api/move", R"({"address":1,"pan":-300,"tilt":0,"zoom":0})", "ok"},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":false,"takenOver":true,"stoppedAll":false)"},
        {"b", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false,"stoppedAll":false)"},
        {"a", "/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})", "ok"},  // taken back
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":true,"takenOver":false,"stoppedAll":false)"},
        {"b", "/api/stop", "{}", "ok"},
        {"a", "/api/heartbeat", R"({"address":1})", R"("leased":false,"takenOver":false,"stoppedAll":true)"},
        {"a", "/api/move", R"({"address":4,"pan":0,"tilt":0,"zoom":1})", "ok"},
        {"a", "/api/heartbeat", R"({"address":4})", R"("leased":true,"takenOver":false,"stoppedAll":false)"},
    };
    for (const auto &step : steps) {
        auto reply = post(step.path, step.body, asPage(step.page));
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->body.find(step.answer), std::string::npos)
            << "page " << step.page << " " << step.path << " " << step.body << " -> " << reply->body;
    }
    // Nobody took camera 4 over: when its lease runs out the heartbeat says only that.
    clock_.advance(LEASE);
    auto late = post("/api/heartbeat", R"({"address":4})", asPage("a"));
    EXPECT_NE(late->body.find(R"("leased":false,"takenOver":false,"stoppedAll":false)"), std::string::npos)
        << late->body;

    // The heartbeats of a page that lost the camera keep no lease alive.
    ASSERT_EQ(post("/api/move", R"({"address":1,"pan":-300,"tilt":0,"zoom":0})", asPage("b"))->status, 200);
    // Six beats of a third of a lease cover about two leases, while page b sends nothing. If page
    // a's beats renewed b's lease, no gap would ever reach LEASE and the stop would be missing.
    for (int beat = 0; beat < 6; ++beat) {
        clock_.advance(LEASE / 3);
        post("/api/heartbeat", R"({"address":1})", asPage("a"));
    }
    const auto calls = control_.calls();
    // Searches for the stop instead of comparing the whole list, which also holds the calls from
    // the steps above.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stop 1 (lease ended: the page was silent for 0.3 s)"), calls.end())
        << "the lease was renewed by the page that lost the camera";
}

TEST_F(WebPanelTest, EveryPageSeesTheFramesAndTheFailedLine) {
    EventStream first(panel_->port(), panel_->token());
    EventStream second(panel_->port(), panel_->token());
    // Both pages have to be connected, with the line still good, before anything is published.
    ASSERT_TRUE(first.waitFor("\"lineFailed\":false"));
    ASSERT_TRUE(second.waitFor("\"lineFailed\":false"));
    panel_->publishFrame({"[   0.500]", "02 41 44", ".AD", "camera 01: pan right step 4", "refresh"});
    for (EventStream *page : {&first, &second})
        EXPECT_TRUE(page->waitFor(R"("type":"frame","stamp":"[   0.500]","hex":"02 41 44","text":".AD",)"
                                  R"("meaning":"camera 01: pan right step 4","cause":"refresh")"));

    // What a page sends, every page hears: whose it was and what it asked.
    ASSERT_EQ(post("/api/move", R"({"address":4,"pan":0,"tilt":-20,"zoom":0})", asPage("b"))->status, 200);
    ASSERT_EQ(post("/api/stop", "{}", asPage("c"))->status, 200);
    for (EventStream *page : {&first, &second}) {
        EXPECT_TRUE(page->waitFor(
            R"("address":4,"known":true,"pan":0,"tilt":-20,"zoom":0,"page":"b","type":"motion","how":"move")"));
        // Camera 1 was not moved in this test, yet STOP ALL reports it as known, at rest and last
        // set by page c.
        EXPECT_TRUE(page->waitFor(
            R"("address":1,"known":true,"pan":0,"tilt":0,"zoom":0,"page":"c","type":"motion","how":"stop-all")"));
        EXPECT_TRUE(page->waitFor(R"({"type":"stop-all","page":"c"})"));
    }
    // And a page opened later reads it with the cameras.
    auto facts = get("/api/panel", withToken());
    EXPECT_NE(facts->body.find(R"("motions":[{"address":1,"known":true,"pan":0,"tilt":0,"zoom":0,"page":"c"},)"),
              std::string::npos)
        << facts->body;

    panel_->publishLineFailed("writing to /dev/ttyUSB0 failed: Input/output error");
    panel_->publishLineFailed("closing /dev/ttyUSB0 failed");  // what follows the first failure is not news
    for (EventStream *page : {&first, &second}) EXPECT_TRUE(page->waitFor("\"type\":\"line-failed\""));
    auto refused = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})");
    EXPECT_EQ(refused->status, 503);
    // The reason given is that of the first failure; the second message doesn't replace it.
    EXPECT_NE(refused->body.find("Input/output error"), std::string::npos);
    EventStream late(panel_->port(), panel_->token());
    EXPECT_TRUE(late.waitFor("\"lineFailed\":true"));
    EXPECT_TRUE(late.waitFor("camera 01: pan right step 4"));  // the recent frames come first
    // STOP ALL reaches the control as one call, though pages hear of it camera by camera. The move
    // refused after the failure is absent.
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 4 0 -20 0", "stop all (STOP ALL from a page)"}));
}

TEST_F(WebPanelTest, TooManyPagesAreRefused) {
    std::vector<std::unique_ptr<EventStream>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<EventStream>(panel_->port(), panel_->token()));
        // Waiting for each hello makes sure the page has been let in before the next one asks.
        ASSERT_TRUE(pages.back()->waitFor("hello"));
    }
    // Sent with the token, so the refusal is about the number of pages and not about access.
    auto fifth = get("/api/events", withToken());
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->status, 503);
    EXPECT_NE(fifth->body.find("too many pages are open (at most 4)"), std::string::npos) << fifth->body;
}

}  // namespace
