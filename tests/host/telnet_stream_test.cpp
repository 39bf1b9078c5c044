// Telnet's framing: line data escaped, and the peer's commands taken out of
// the data wherever a read cuts them.
#include "common/telnet_stream.h"

#include <gtest/gtest.h>

namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;

TEST(TelnetStream, DoublesEveryIacOfTheData) {
    // A lone IAC and two side by side: each is doubled on its own, so the pair goes out as four.
    const Bytes data = {0x02, IAC, 'A', IAC, IAC, 0x03};
    Bytes out;
    appendEscaped(data.data(), data.size(), out);
    EXPECT_EQ(out, (Bytes{0x02, IAC, IAC, 'A', IAC, IAC, IAC, IAC, 0x03}));
    out.clear();
    // The body's IAC is doubled, but those of the opening IAC SB and closing IAC SE stay single:
    // that difference is how a receiver finds the end.
    appendSubnegotiation(COM_PORT, {1, 0, 0, IAC, 0}, out);
    EXPECT_EQ(out, (Bytes{IAC, SB, COM_PORT, 1, 0, 0, IAC, IAC, 0, IAC, SE}));
}

// What a server sends at once after connecting, then data with an escaped
// 255, a confirmation and a NOP, fed whole and cut at every byte.
TEST(TelnetStream, TakesCommandsOutOfTheDataWhereverAReadCutsThem) {
    // The first body carries 0x00002580, 9600 with the high byte first. The second ends in an
    // escaped IAC right before IAC SE: of the three in a row, two are one data byte and the third
    // begins the end.
    const Bytes stream = {IAC,      WILL,     SUPPRESS_GO_AHEAD,
                          'a',      IAC,      IAC,
                          'b',      IAC,      SB,
                          COM_PORT, 101,      0,
                          0,        0x25,     0x80,
                          IAC,      SE,       IAC,
                          241,      'c',      IAC,
                          SB,       COM_PORT, 107,
                          IAC,      IAC,      IAC,
                          SE,       IAC,      DO,
                          BINARY};
    // At both ends of the range one feed is empty. A cut of 5 parts the escaped pair after 'a', so
    // the reader must remember the first IAC between feeds.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut));
        Reader reader;
        Bytes data;
        std::vector<Event> events;
        reader.feed(stream.data(), cut, data, events);
        reader.feed(stream.data() + cut, stream.size() - cut, data, events);
        EXPECT_EQ(data, (Bytes{'a', IAC, 'b', 'c'}));
        // The NOP (241) gives no event. The count is asserted because the lines below index into
        // the list.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].kind, Event::Kind::Option);
        EXPECT_EQ(events[0].verb, WILL);
        EXPECT_EQ(events[0].option, SUPPRESS_GO_AHEAD);
        EXPECT_EQ(events[1].kind, Event::Kind::Subnegotiation);
        EXPECT_EQ(events[1].option, COM_PORT);
        EXPECT_EQ(events[1].body, (Bytes{101, 0, 0, 0x25, 0x80}));
        EXPECT_EQ(events[2].body, (Bytes{107, IAC}));
        EXPECT_EQ(events[3].verb, DO);
        EXPECT_EQ(events[3].option, BINARY);
    }
}

TEST(TelnetStream, ALongSubnegotiationIsCutAndTheDataAfterItKept) {
    Bytes stream = {IAC, SB, COM_PORT};
    stream.insert(stream.end(), 10000, 'x');
    stream.insert(stream.end(), {IAC, SE, 'd'});
    Reader reader;
    Bytes data;
    std::vector<Event> events;
    reader.feed(stream.data(), stream.size(), data, events);
    ASSERT_EQ(events.size(), 1u);
    // Only a bound is checked, not the exact length kept.
    EXPECT_LT(events[0].body.size(), 100u);
    // The dropped part of the body must not spill into the data.
    EXPECT_EQ(data, Bytes{'d'});
}

}  // namespace
