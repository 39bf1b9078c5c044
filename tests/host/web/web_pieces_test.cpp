// The panel's pure pieces: the JSON reader, the listen address and Host
// check, the token and cookie, the query and content type, the event hub
// and the lease arithmetic.
#include <gtest/gtest.h>

#include "web/access_token.h"
#include "web/event_hub.h"
#include "web/http_text.h"
#include "web/json_object.h"
#include "web/listen_address.h"
#include "web/motion_leases.h"
#include "web/panel_json.h"

TEST(JsonObject, ReadsFlatObjects) {
    Json object;
    std::string error;
    ASSERT_TRUE(
        parseJsonObject(R"( {"a": -12, "b":"x\"\u00e9\ud83d\ude00", "c":true, "d":null, "e":1.5} )", object, error))
        << error;
    // The type is asked for separately because JSON numbers compare by value across types: -12.0
    // would equal -12 as well.
    EXPECT_TRUE(object.at("a").is_number_integer());
    EXPECT_EQ(object.at("a"), -12);
    EXPECT_EQ(object.at("b"), "x\"\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(object.at("c"), true);
    EXPECT_TRUE(object.at("d").is_null());
    EXPECT_TRUE(object.at("e").is_number_float());
    // The object still holds the five fields from above, so this also checks that a new parse
    // replaces the old content.
    ASSERT_TRUE(parseJsonObject("{}", object, error));
    EXPECT_TRUE(object.empty());
    // The second number is 2 to the power of 63, one more than a signed 64-bit integer holds. It
    // has to arrive exactly and not rounded to a floating value.
    ASSERT_TRUE(parseJsonObject(R"({"big":-9223372036854775808,"huge":9223372036854775808})", object, error));
    EXPECT_EQ(object.at("big"), INT64_MIN);
    EXPECT_EQ(object.at("huge"), 9223372036854775808u);
}

// Covers valid JSON that is no flat object, such as [1], 1 or a nested value, as well as broken
// syntax. Callers pass the message on as the reason, so its wording is checked along with the
// refusal.
TEST(JsonObject, RefusesEverythingElse) {
    // In {"a":01} the 0 is already a complete number, so the error points at the 1 behind it, the
    // seventh character. The control character and the broken UTF-8 stand in ordinary literals
    // because a raw string would keep \x01 as four characters.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "expected a JSON object"},
        {"[1]", "expected a JSON object"},
        {R"({"a":{"b":1}})", "nested"},
        {R"({"a":[1]})", "nested"},
        {R"({"a":1,"a":2})", "given twice"},
        {R"({"a":1} x)", "expected end of input"},
        {R"({"a":1,})", "expected string literal"},
        {R"({"a" 1})", "expected ':'"},
        {R"({"a":01})", "column 7: syntax error while parsing object - unexpected number literal"},
        {R"({"a":-})", "expected digit after '-'"},
        {R"({"a":1.})", "expected digit after '.'"},
        {R"({"a":"x)", "missing closing quote"},
        {"{\"a\":\"\x01\"}", "control character"},
        {R"({"a":"\q"})", "forbidden character after backslash"},
        {R"({"a":"\ud800"})", "must be followed by U+DC00..U+DFFF"},
        {R"({"a":"\udc00"})", "must follow U+D800..U+DBFF"},
        {R"({"a":"\u12"})", "must be followed by 4 hex digits"},
        {R"({"a":"\u12)", "must be followed by 4 hex digits"},
        {R"({"a":tru})", "invalid literal"},
        {"1", "expected a JSON object"},
        {"{\"a\":\"\xC3(\"}", "ill-formed UTF-8"},
        {R"({"a":1e999})", "number overflow"},
    };
    for (const auto &c : cases) {
        Json object;
        std::string error;
        EXPECT_FALSE(parseJsonObject(c.text, object, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        // The parser's own tag is gone, and with it the blank after it.
        EXPECT_NE(error[0], ' ') << c.text << " -> " << error;
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << c.text << " -> " << error;
    }
}

// Output has to be valid JSON whatever bytes come in, since it may quote text from a request.
// Quotes, backslashes and control characters are escaped, and broken UTF-8 is replaced instead of
// refused.
TEST(JsonObject, WritesStringsThatAreAlwaysValid) {
    EXPECT_EQ(jsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
    // Well-formed UTF-8 stays as it is; each broken sequence becomes U+FFFD.
    const std::string broken = "\xEF\xBF\xBD";
    EXPECT_EQ(jsonString("\xC3\xA9\xF0\x9F\x98\x80"), "\"\xC3\xA9\xF0\x9F\x98\x80\"");
    // C3 expects a continuation byte and meets a parenthesis, which survives. E2 82 and F0 9F 98
    // are the beginnings of longer characters, and each such beginning gives one replacement, not
    // one for every byte.
    EXPECT_EQ(jsonString("\xC3(\xE2\x82\xF0\x9F\x98"), "\"" + broken + "(" + broken + broken + "\"");
    std::string everyByte = "\"";
    // None of these sequences has a valid beginning longer than nothing, so each byte is replaced
    // by itself: 2 overlong, 3 of the surrogate and 4 past the last code point make 9.
    for (int i = 0; i < 9; ++i) everyByte += broken;
    EXPECT_EQ(jsonString("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80"),
              everyByte + "\"");  // overlong, surrogate, past U+10FFFF
}

// An address needs its port, and an IPv6 address its brackets: in ::1:8850 the last group could
// belong to either. Port 0 is valid and 65536 is one too many.
TEST(ListenAddress, ParsesAddressAndPort) {
    const struct {
        const char *text;
        bool valid;
        const char *host;
        int port;
    } cases[] = {
        {"127.0.0.1:8850", true, "127.0.0.1", 8850},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"[::1]:0", true, "::1", 0},
        {"localhost:65535", true, "localhost", 65535},
        {"127.0.0.1", false, "", 0},
        {":8850", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:8x", false, "", 0},
        {"::1:8850", false, "", 0},
        {"[::1]8850", false, "", 0},
        {"[fe80::1]:80", true, "fe80::1", 80},
        {"camera-pc:8850", false, "", 0},  // names would need the resolver; the panel listens on an address
        {"256.0.0.1:8850", false, "", 0},
        {"127.0.0:8850", false, "", 0},
        {"[127.0.0.1]:8850", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        // Short and hexadecimal forms, zones and ports inside the address, which Windows' parser takes.
        {"127.1:8850", false, "", 0},
        {"0x7f.0.0.1:8850", false, "", 0},
        {"010.0.0.1:8850", false, "", 0},
        {"[fe80::1%1]:80", false, "", 0},
        {"[[::1]:80]:80", false, "", 0},
    };
    for (const auto &c : cases) {
        ListenAddress address;
        std::string error;
        // Stops at the first row with the wrong verdict, since address and error mean something
        // only after the matching outcome.
        ASSERT_EQ(parseListenAddress(c.text, address, error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ListenAddress, KnowsLoopbackAndEveryAddressInAnySpelling) {
    for (const char *host : {"127.0.0.1", "127.1.2.3", "::1", "0:0:0:0:0:0:0:1", "localhost", "LOCALHOST",
                             "::ffff:127.0.0.1", "::FFFF:7f00:1", "0::ffff:127.255.0.1"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char *host : {"0.0.0.0", "192.168.1.5", "127.evil.example", "::", "::ffff:192.168.1.5", "::2",
                             "::127.0.0.1", "1::1", "127.0.0", "::1::"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
    for (const char *host : {"0.0.0.0", "::", "0:0::0", "0:0:0:0:0:0:0:0"}) EXPECT_TRUE(isEveryAddress(host)) << host;
    for (const char *host : {"0.0.0.1", "::1", "localhost", ""}) EXPECT_FALSE(isEveryAddress(host)) << host;
}

// Builds the rule for three listeners from the same machine addresses and given names, then tries
// Host headers against it. A loopback listener takes any loopback spelling, one on every address
// adds the machine's own, and one on a single address takes neither loopback nor other names of
// the machine.
TEST(ListenAddress, TakesAsHostOnlyTheNamesTheListenerAnswersOn) {
    const std::vector<std::string> machine = {"192.0.2.7", "2001:db8::7"};
    const std::vector<std::string> given = {"Camera-PC", "[2001:db8::9]"};  // as typed after --allow-host
    // The listen address still says port 0 while the headers have to name 8850, so the port that
    // counts is the one passed separately, as it is known after the listener has started.
    const HostRule loopback = hostRuleFor({"127.0.0.2", 0}, 8850, machine, given);
    const HostRule everywhere = hostRuleFor({"::", 0}, 8850, machine, given);
    const HostRule oneAddress = hostRuleFor({"192.0.2.7", 0}, 80, machine, given);
    const struct {
        // A reference to one of the three rules above, which have to outlive the table.
        const HostRule &rule;
        const char *header;
        bool allowed;
    } cases[] = {
        {loopback, "127.0.0.1:8850", true},
        {loopback, "LocalHost:8850", true},
        {loopback, "[::1]:8850", true},
        {loopback, "[::ffff:127.0.0.1]:8850", true},
        {loopback, "127.0.0.2:8850", true},
        {loopback, "camera-pc:8850", true},
        {loopback, "CAMERA-pc:8850", true},
        {loopback, "192.0.2.7:8850", false},  // the machine's addresses only when listening on all of them
        {loopback, "", false},
        {loopback, "127.0.0.1", false},
        {loopback, "127.0.0.1:8851", false},
        {loopback, "127.0.0.1:08850", false},
        {loopback, "127.0.0.1:8850.evil", false},
        {loopback, "localhost:8850 ", false},
        {loopback, "localhost.evil.example:8850", false},
        {loopback, "[::1]", false},
        {loopback, "[::1:8850", false},
        {loopback, "::1:8850", false},
        {everywhere, "192.0.2.7:8850", true},
        {everywhere, "[2001:DB8:0::7]:8850", true},
        {everywhere, "[2001:db8::9]:8850", true},
        {everywhere, "[::ffff:7f00:1]:8850", true},
        {everywhere, "camera-pc:8850", true},
        {everywhere, "evil.example:8850", false},
        {everywhere, "[2001:db8::8]:8850", false},
        {everywhere, "[camera-pc]:8850", false},
        {oneAddress, "192.0.2.7", true},  // port 80 may go unsaid
        {oneAddress, "192.0.2.7:80", true},
        {oneAddress, "127.0.0.1:80", false},
        {oneAddress, "evil.example", false},
    };
    for (const auto &c : cases) EXPECT_EQ(isAllowedHostHeader(c.header, c.rule), c.allowed) << c.header;
}

// Takes names and addresses without a port or scheme, an IPv6 address with or without its
// brackets.
TEST(ListenAddress, ChecksTheNamesGivenToAllow) {
    std::string error;
    // 63 characters is the most DNS allows in one label, so this one passes and the same label
    // with one more letter is refused below.
    const std::string label63(63, 'a');
    for (const std::string &name :
         {std::string("camera-pc"), std::string("camera-pc.example.net"), std::string("192.0.2.7"),
          std::string("2001:db8::7"), std::string("[2001:db8::7]"), std::string("a"), label63 + ".example"})
        EXPECT_TRUE(checkHostName(name, error)) << name;
    EXPECT_FALSE(checkHostName(label63 + "a.example", error)) << "a label of 64";
    for (const char *name : {"", "camera pc", "camera-pc:8850", "-camera", "camera-", "a..b", "http://camera-pc",
                             "[camera-pc]", "2001:db8::7::1"}) {
        // Emptied before each call, so that a message left by the name before cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(checkHostName(name, error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << name << ": " << error;
    }
}

// Randomness cannot be proved by a test, so this checks what would show a broken generator: the
// length, the alphabet, two tokens that differ, and every digit turning up.
TEST(AccessToken, IsFreshHexadecimalOf128Bits) {
    std::string first, second, error;
    ASSERT_TRUE(makeAccessToken(first, error)) << error;
    ASSERT_TRUE(makeAccessToken(second, error)) << error;
    // Each byte is written as two digits, so 16 bytes would give 32 characters.
    EXPECT_EQ(first.size(), 2 * ACCESS_TOKEN_BYTES);
    EXPECT_GE(ACCESS_TOKEN_BYTES * 8, 128u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
    // Both digits of every byte take all sixteen values.
    std::string high, low;
    // With at least 16 bytes to a token, 64 tokens give 1024 digits or more for each half. A
    // random source practically cannot miss one of sixteen values in that many, while a half that
    // is stuck or cut to a smaller range would.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(makeAccessToken(first, error)) << error;
        // The even places hold the upper four bits of a byte and the odd ones the lower four. They
        // are gathered apart because a fault in one half would be hidden by the other.
        for (size_t at = 0; at < first.size(); at += 2) {
            high += first[at];
            low += first[at + 1];
        }
    }
    for (char digit : std::string("0123456789abcdef")) {
        EXPECT_NE(high.find(digit), std::string::npos) << digit;
        EXPECT_NE(low.find(digit), std::string::npos) << digit;
    }
}

// The offered tokens differ in length, in the last character, in the first one, or in case alone,
// so a comparison that stops early or ignores case fails here.
TEST(AccessToken, ComparesWholeTokensOnly) {
    const std::string token = "00112233445566778899aabbccddeeff";
    EXPECT_TRUE(sameToken(token, token));
    for (const std::string &offered :
         {std::string(), token.substr(0, 31), token + "0", std::string(token).replace(31, 1, "0"),
          std::string(token).replace(0, 1, "1"), std::string("00112233445566778899AABBCCDDEEFF")})
        EXPECT_FALSE(sameToken(token, offered)) << offered;
    // Two empty strings are equal but still do not match, so a token that was never set lets
    // nobody in.
    EXPECT_FALSE(sameToken("", ""));
}

TEST(MotionLeases, ExpireOnceUnlessRenewed) {
    using namespace std::chrono_literals;
    // Time is handed in with every call, so the test walks through seconds without sleeping and
    // does not depend on how fast it runs.
    const auto start = MotionLeases::Clock::time_point{};
    MotionLeases leases(1000ms);
    // Camera 1 may now move until 1000 ms and camera 4 until 1500 ms. The heartbeat at 900 ms
    // carries camera 1 on to 1900 ms, so at 1500 ms only camera 4 is due. A lease ends exactly
    // when its time is reached, not a moment later.
    leases.moved(1, true, start);
    leases.moved(4, true, start + 500ms);
    EXPECT_TRUE(leases.expire(start + 999ms).empty());
    EXPECT_TRUE(leases.renew(1, start + 900ms));
    EXPECT_EQ(leases.expire(start + 1500ms), std::vector<int>{4});
    EXPECT_TRUE(leases.expire(start + 1600ms).empty());  // camera 4 is stopped once only
    EXPECT_FALSE(leases.renew(4, start + 1600ms));       // and a late heartbeat does not bring it back
    EXPECT_EQ(leases.expire(start + 1900ms), std::vector<int>{1});
    leases.moved(1, true, start + 2000ms);
    leases.moved(1, false, start + 2100ms);  // a stop from the page ends the lease
    EXPECT_TRUE(leases.expire(start + 9000ms).empty());
    leases.moved(4, true, start + 10000ms);
    // The first lease would end at 11000 ms, the new one ends at 11800 ms. The check at 11500 ms
    // lies between the two and fails if the old end still counted.
    leases.moved(4, true, start + 10800ms);  // a new motion starts the lease anew
    EXPECT_TRUE(leases.expire(start + 11500ms).empty());
    EXPECT_EQ(leases.expire(start + 11800ms), std::vector<int>{4});
}

// The milliseconds are written as a decimal fraction with no zeros at its end but all those inside
// it: 1500 gives 1.5, while 1005 keeps both zeros in 1.005 and 10010 gives 10.01.
TEST(LeaseEndedCause, NamesTheSilenceInSecondsAsWritten) {
    const struct {
        long long ms;
        const char *seconds;
    } cases[] = {{3000, "3"}, {1500, "1.5"}, {1050, "1.05"}, {1005, "1.005"}, {250, "0.25"}, {10010, "10.01"}};
    for (const auto &c : cases)
        EXPECT_EQ(leaseEndedCause(std::chrono::milliseconds(c.ms)),
                  std::string("lease ended: the page was silent for ") + c.seconds + " s");
}

// Everything from the semicolon on is dropped, blanks and tabs around the type are trimmed and the
// rest is put in lower case, so a plain comparison is enough for the caller. With nothing before
// the semicolon the result is empty.
TEST(HttpText, ReadsTheMediaType) {
    EXPECT_EQ(mediaType(" Application/JSON ; charset=utf-8"), "application/json");
    EXPECT_EQ(mediaType("text/plain"), "text/plain");
    EXPECT_EQ(mediaType(";"), "");
    EXPECT_EQ(mediaType("application/json\t; charset=utf-8"), "application/json");
}

// Follows one page from its subscription through a backlog to its leaving, then a second one
// through the closing of the hub. The hub is built to hold two pages, three waiting events for
// each page and a history of two frames.
TEST(EventHub, WakesEachPageAndDropsTheOldestForASlowOne) {
    EventHub hub(2, 3, 2);
    hub.publish("f1", true);
    hub.publish("lease", false);
    hub.publish("f2", true);
    hub.publish("f3", true);
    // The events above were published before any page was there, so what this one receives of them
    // comes from the history. Its limit of two has already pushed out f1.
    auto page = hub.subscribe("hello");
    ASSERT_TRUE(page);
    int wakes = 0;
    // Three events are waiting at this point, yet attaching does not call the callback: the count
    // below is 5 for the five events published later. A page therefore has to take what is queued
    // without waiting to be woken.
    hub.attach(page, [&] { ++wakes; });
    EventHub::Batch first = hub.take(page);
    EXPECT_EQ(first.events, (std::vector<std::string>{"hello", "f2", "f3"}));  // the history holds frames only
    // Taking empties the queue, so nothing is delivered twice.
    EXPECT_EQ(hub.take(page).events.size(), 0u);

    // Five events meet room for three, so a and b give way to the newer ones and are counted as
    // dropped. The page is woken for each event all the same.
    for (const char *event : {"a", "b", "c", "d", "e"}) hub.publish(event, false);
    EXPECT_EQ(wakes, 5);
    EventHub::Batch slow = hub.take(page);
    EXPECT_EQ(slow.events, (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(slow.dropped, 2u);
    EXPECT_EQ(Json::parse(droppedEventJson(slow.dropped)), Json::parse(R"({"type":"dropped","count":2})"));

    // The handle is not kept, but the page still holds its place: with the first one that makes
    // two, and the next call is refused.
    EXPECT_TRUE(hub.subscribe("hello"));
    EXPECT_FALSE(hub.subscribe("hello")) << "a third page past the limit of two";
    // Leaving also frees a place, without which the subscription below would be refused.
    hub.unsubscribe(page);
    hub.publish("after", false);
    EXPECT_EQ(wakes, 5) << "a page that left is not woken";

    auto last = hub.subscribe("hello");
    hub.attach(last, [&] { ++wakes; });
    hub.close();
    // Closing wakes the page that is attached, so that it comes to take the rest and learns of the
    // end; the page that left is not called.
    EXPECT_EQ(wakes, 6);
    EXPECT_FALSE(hub.take(last).closed) << "what was queued comes before the end";
    EXPECT_TRUE(hub.take(last).closed);
}
