// What the panel's server reads of a request, over real HTTP on the
// loopback: its limits, its framing, its headers, and each request's one
// call or its refusal with the reason.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "web/json_object.h"

namespace {

// Every case carries the valid token and a good move, so the Host and Origin headers alone decide
// the refusal. The requests are written out byte by byte because the header lines have to reach
// the server doubled, in a chosen order or not at all. A repeated header is refused even when both
// copies are the panel's own, so neither the first nor the last copy may win.
TEST_F(WebPanelTest, ARequestNamesItsHostOnceAndItsOriginOnceAtMost) {
    const std::string own = "127.0.0.1:" + std::to_string(panel_->port());
    // The line ends in a single CRLF, so the header section is still open after it, and what
    // jsonBody returns has to carry on from there.
    const std::string token = std::string(ACCESS_TOKEN_HEADER) + ": " + panel_->token() + "\r\n";
    const std::string body = jsonBody(MOVE_1);
    const struct {
        const char *what;
        std::string headers;
    } cases[] = {
        {"two Host headers, the first its own", "Host: " + own + "\r\nHost: evil.example\r\n"},
        {"two Host headers, the second its own", "Host: evil.example\r\nHost: " + own + "\r\n"},
        {"the same Host twice", "Host: " + own + "\r\nHost: " + own + "\r\n"},
        {"no Host", ""},
        {"two Origin headers, the first its own",
         "Host: " + own + "\r\nOrigin: http://" + own + "\r\nOrigin: http://evil.example\r\n"},
        {"the same Origin twice", "Host: " + own + "\r\nOrigin: http://" + own + "\r\nOrigin: http://" + own + "\r\n"},
    };
    for (const auto &c : cases) {
        std::string answer = rawExchange(panel_->port(), "POST /api/move HTTP/1.1\r\n" + c.headers + token + body);
        // rfind with position 0 looks at the start of the answer only, so this is a test for a
        // prefix. The blank after 400 closes the status code.
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << c.what << ": " << answer.substr(0, 200);
    }
    // A refusal that came after the move had already been passed on would show here, since each
    // case held a complete one.
    EXPECT_TRUE(control_.calls().empty());
}

// Each row but the one that is not HTTP sends the right Host and token, so the refusal has to come
// from the size or the framing. The rows are raw bytes because they break the rules of framing on
// purpose.
TEST_F(WebPanelTest, TheParserRefusesOversizedAndMalformedRequests) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n";
    const std::string auth = std::string(ACCESS_TOKEN_HEADER) + ": " + panel_->token() + "\r\n";
    // This text is 41 bytes long, which the chunked rows announce as 29 in hexadecimal. Change its
    // length and those sizes have to change too, or the rows would be refused for a wrong chunk
    // size instead of their coding.
    const std::string move = R"({"address":1,"pan":300,"tilt":0,"zoom":0})";
    // The chunked row sends two chunks of c8, that is 200 bytes each. Either one fits the limit of
    // 256 bytes and only their sum of 400 passes it, so the size has to be counted across chunks.
    // The row with Content-Length 100000 sends just 41 bytes, so the 413 has to come from the
    // declared length and not from waiting for the rest.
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
        // Read as no body at all, what follows would be taken for the next request.
        {"a body in an unknown transfer coding",
         "POST /api/move HTTP/1.1\r\n" + host + auth +
             "Content-Type: application/json\r\nTransfer-Encoding: gzip\r\n\r\n" + move,
         "HTTP/1.1 501 "},
        {"chunked, then another coding",
         "POST /api/move HTTP/1.1\r\n" + host + auth +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + move,
         "HTTP/1.1 400 "},
        {"chunked named twice",
         "POST /api/move HTTP/1.1\r\n" + host + auth +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
             "chunked\r\n\r\n29\r\n" +
             move + "\r\n0\r\n\r\n",  // a good move, so that only the framing refuses it
         "HTTP/1.1 400 "},
        {"a coding, then chunked, in two headers",
         "POST /api/move HTTP/1.1\r\n" + host + auth +
             "Content-Type: application/json\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n29\r\n" +
             move + "\r\n0\r\n\r\n",
         "HTTP/1.1 400 "},
        {"a target that is no path", "GET http://127.0.0.1/ HTTP/1.1\r\n" + host + auth + "\r\n", "HTTP/1.1 400 "},
    };
    for (const auto &c : cases) {
        std::string answer = rawExchange(panel_->port(), c.bytes);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 200);
        // What the parser itself turns away still gets an answer with an error field, the same
        // field the refusals of a request's content use.
        EXPECT_NE(answer.find("\"error\":"), std::string::npos) << c.what;
    }
    // Several rows hold a well-formed move behind bad framing, and none of them may get through to
    // the camera.
    EXPECT_TRUE(control_.calls().empty());
}

// Reads the facts once and compares single places in them by JSON pointer. The line figures have
// to agree with each other: 48 frames a second make 1000000 / 48 = 20833 whole microseconds for a
// frame, and 500 ms leave room for 48 / 2 = 24 of them, one for each camera.
TEST_F(WebPanelTest, ThePanelFactsCarryTheModulesFiguresTheLinesAndTheTimes) {
    auto reply = get("/api/panel", withToken());
    // The two assertions end the test early, since a missing reply cannot be dereferenced and the
    // body of a refusal would not hold the facts.
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    const Json facts = Json::parse(reply->body);
    const struct {
        const char *pointer;
        // A braced list of numbers such as {1, 4} becomes a JSON array, while a list of pairs that
        // begin with a string becomes an object, as in the preset command row.
        Json value;
    } cases[] = {
        {"/cameras", {1, 4}},
        {"/presetMin", 1},
        {"/presetMax", 64},
        {"/presetCommands/1", {{"code", 103}, {"name", "preset + 100"}}},
        {"/speedMin", 10},
        {"/speedMax", 12024},
        {"/timerIntervalMs", 500},
        {"/line/settings", "9600,8N1"},
        {"/line/baud", 9600},
        {"/line/framesPerSecond", 48},
        {"/line/frameMicroseconds", 20833},
        {"/line/camerasPerInterval", 24},
        {"/leaseMs", 300},
        {"/heartbeatMs", 50},
        {"/buttons/0/id", "OPEN_CLOSE_MENU"},
    };
    // A fact that is absent yields the null default, so it fails as a mismatch that names its
    // pointer and the rows after it still run.
    for (const auto &c : cases) EXPECT_EQ(facts.value(Json::json_pointer(c.pointer), Json()), c.value) << c.pointer;
}

// The names of transfer codings are case-insensitive in HTTP, so both spellings have to lead to
// the same reading of the body.
TEST_F(WebPanelTest, AChunkedBodyIsReadWhateverTheCaseOfItsCoding) {
    for (const char *coding : {"Chunked", "CHUNKED"}) {
        std::string answer =
            rawExchange(panel_->port(), shown("POST /api/move HTTP/1.1") +
                                            "Content-Type: application/json\r\nTransfer-Encoding: " + coding +
                                            "\r\n\r\n29\r\n" + MOVE_1 + "\r\n0\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << coding << ": " << answer;
    }
    // One call for each spelling, with the numbers intact, shows that the chunk sizes were not
    // taken for part of the body.
    EXPECT_EQ(control_.calls(), (std::vector<std::string>{"move 1 300 0 0", "move 1 300 0 0"}));
}

// Runs the rows against one panel and compares, for each, the calls it added to the recording. A
// request that caused two calls, or a call to another camera, fails at its own row.
TEST_F(WebPanelTest, EachRequestReachesTheCameraAsOneCall) {
    // The second row gives its fields in reverse order and the call still reads address, pan,
    // tilt, zoom, so fields are found by name. The first takes -2147483648, the lowest 32-bit
    // value, unchanged. The order of the rows matters: camera 1 is set moving at the top, and the
    // heartbeat that expects no lease comes after the stop of all cameras.
    const struct {
        const char *path;
        const char *body;
        // The calls this row alone should add. It is empty for the heartbeat, which is answered
        // without any command to the camera.
        std::vector<std::string> calls;
        const char *answer;
    } cases[] = {
        {"/api/move", R"({"address":1,"pan":300,"tilt":-2147483648,"zoom":0})", {"move 1 300 -2147483648 0"}, "ok"},
        {"/api/move", R"({"zoom":-1,"tilt":0,"pan":0,"address":4})", {"move 4 0 0 -1"}, "ok"},
        {"/api/press", R"({"address":4,"button":"OPEN_CLOSE_MENU"})", {"press 4 OPEN_CLOSE_MENU"}, "ok"},
        {"/api/press", R"({"address":1,"button":"EAST"})", {"press 1 EAST"}, "ok"},  // the last one announced
        {"/api/preset", R"({"address":1,"code":102,"preset":64})", {"execute 1 102 64"}, "\"result\":0"},
        {"/api/preset", R"({"address":1,"code":103,"preset":1})", {"execute 1 103 1"}, "\"result\":0"},
        {"/api/stop", "{}", {"stop all (STOP ALL from a page)"}, "ok"},
        {"/api/heartbeat", R"({"address":1})", {}, "\"leased\":false"},
    };
    for (const auto &c : cases) {
        // The recording grows through the whole test, so its size beforehand marks where this
        // row's calls begin. The seven rows above the heartbeat add one call each, so there it
        // starts at 7 and the slice after it has to be empty.
        size_t before = control_.calls().size();
        auto reply = post(c.path, c.body);
        ASSERT_TRUE(reply) << c.body;
        EXPECT_EQ(reply->status, 200) << c.body << " -> " << reply->body;
        EXPECT_NE(reply->body.find(c.answer), std::string::npos) << reply->body;
        // Held in one variable so that both iterators below come from the same vector.
        auto calls = control_.calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), c.calls) << c.body;
    }
}

// A camera whose line has no room for another command, and a serial device
// server's link that is down: what is refused is 503 with its reason. A move
// and a stop replace what waits, so a full line takes them; a link that is
// down takes nothing.
TEST_F(WebPanelTest, WhatTheLineCannotTakeIs503WithItsReason) {
    // The same requests are sent in both states where possible, so the table shows which of them
    // depend on room in the queue and which on the link itself.
    const struct {
        const char *state;
        const char *path;
        std::string body;
        int status;
        const char *reason;
    } cases[] = {
        {"busy", "/api/press", R"({"address":4,"button":"OK"})", 503, "line busy: camera 4 already has"},
        {"busy", "/api/preset", R"({"address":4,"code":102,"preset":3})", 503, "line busy: camera 4 already has"},
        {"busy", "/api/move", MOVE_1, 200, "{\"ok\":true}"},
        {"busy", "/api/stop", "{}", 200, "{\"ok\":true}"},
        {"down", "/api/move", MOVE_1, 503, "line down: reconnecting"},
        {"down", "/api/press", R"({"address":4,"button":"OK"})", 503, "line down: reconnecting"},
        {"down", "/api/preset", R"({"address":4,"code":102,"preset":3})", 503, "line down: reconnecting"},
    };
    for (const auto &c : cases) {
        // Adds the state and path to every failure message in this pass, so the checks below need
        // not repeat them.
        SCOPED_TRACE(std::string(c.state) + " " + c.path);
        // Both switches are set anew in each pass, exactly one of them to true. Were only the
        // wanted one set, the busy state of the first rows would still hold in the rows that test
        // a link that is down.
        control_.setLineBusy(std::string(c.state) == "busy");
        control_.setLineDown(std::string(c.state) == "down");
        auto reply = post(c.path, c.body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_NE(reply->body.find(c.reason), std::string::npos) << reply->body;
    }
}

// Each row is meant to have one fault, and the text of the reason shows that it was refused for
// that fault and not for some other. Expected reasons are fragments, so a row fixes only the part
// that matters to it.
TEST_F(WebPanelTest, BadInputIs400WithItsReasonAndSendsNothing) {
    // The numbers sit just past the edges: 2147483648 is one above the largest 32-bit integer and
    // -2147483649 one below the smallest, while presets 0 and 65 enclose the range 1 to 64. Button
    // names have to match whole and in case, so "ok" and "O" are refused although "OK" exists. The
    // value of 100 letters is expected back as its first 64 with the closing quote right behind
    // them.
    const struct {
        const char *path;
        std::string body;
        std::string reason;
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
        {"/api/press", R"({"address":1,"button":"O"})", "button \"O\" is not one the module announces"},
        {"/api/press", R"({"address":1,"button":""})", "button \"\" is not one the module announces"},
        {"/api/move", R"({"address":1,"pan":")" + std::string(100, 'x') + R"(","tilt":0,"zoom":0})",
         "got \"" + std::string(64, 'x') + "\""},  // a long value is quoted cut short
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
        Json answer;
        std::string error;
        // The reply is read with the parser used for flat objects, so a reason that quotes the
        // request has to be escaped properly or this fails.
        ASSERT_TRUE(parseJsonObject(reply->body, answer, error)) << reply->body;
        // The decoded text is searched, not the body: there the quotes of got "300" stand behind
        // backslashes. Without an error field the default is an empty string, in which no reason
        // is found.
        EXPECT_NE(answer.value("error", "").find(c.reason), std::string::npos) << c.body << " -> " << reply->body;
    }
    // The move takes 41 bytes and the blanks 300, together 341 against a limit of 256. Blanks
    // after an object are valid JSON, so nothing but the size is wrong.
    auto large = post("/api/move", R"({"address":1,"pan":300,"tilt":0,"zoom":0})" + std::string(300, ' '));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_NE(large->body.find("the body is larger than 256 bytes"), std::string::npos) << large->body;
    // Covers all the rows and the large body at once, the unknown fields and the doubled pan among
    // them, where a usable command could still have been read.
    EXPECT_TRUE(control_.calls().empty());
}

}  // namespace
