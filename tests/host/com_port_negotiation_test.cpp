// The com-port option's start as a server of each kind answers it: the
// bytes the tool sends back, and whether the line is known good before any
// frame.
#include "common/com_port_negotiation.h"

#include <gtest/gtest.h>

namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;
using State = ComPortNegotiation::State;

// The parse result and error are not looked at, so this text must stay valid. The constants below
// spell the same values as bytes and have to change with it.
LineSettings line9600() {
    LineSettings settings;
    std::string error;
    parseLineSettings("9600,8N1", settings, error);
    return settings;
}

// The server's bytes fed to the negotiation as one read; what the tool
// answered.
Bytes serverSays(ComPortNegotiation &negotiation, const Bytes &bytes) {
    // The reader lives for one call, so bytes must hold whole telnet commands: a subnegotiation
    // split over two calls would not be joined. What carries over between calls is in the
    // negotiation alone.
    Reader reader;
    Bytes data, answer;
    std::vector<Event> events;
    reader.feed(bytes.data(), bytes.size(), data, events);
    for (const Event &event : events) negotiation.take(event, answer);
    return answer;
}

// A server answers a setting under its command number plus 100, which is how a confirmation
// differs from a request: command 1 comes back as 101, followed by the value.
Bytes confirmation(uint8_t command, const Bytes &value) {
    Bytes body = value;
    body.insert(body.begin(), static_cast<uint8_t>(command + 100));
    Bytes out;
    appendSubnegotiation(COM_PORT, body, out);
    return out;
}

// Takes the left side by value, so joining shared constants such as BAUD_9600 leaves them
// unchanged.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The baud rate is four bytes, highest first: 0x2580 is 37 * 256 + 128 = 9600.
const Bytes BAUD_9600 = confirmation(1, {0, 0, 0x25, 0x80}), EIGHT_BITS = confirmation(2, {8}),
            NO_PARITY = confirmation(3, {1}), ONE_STOP = confirmation(4, {1});
// The requests carry the plain commands 1 to 4, and all four go out together without waiting for a
// confirmation in between.
const Bytes SETTINGS = Bytes{IAC, SB, COM_PORT, 1, 0, 0,   0x25, 0x80, IAC, SE,       IAC, SB, COM_PORT, 2, 8, IAC, SE,
                             IAC, SB, COM_PORT, 3, 1, IAC, SE,   IAC,  SB,  COM_PORT, 4,   1,  IAC,      SE};

TEST(ComPortNegotiation, OffersTheOptionAndSetsTheLineOnceTheServerTakesIt) {
    ComPortNegotiation negotiation(line9600());
    EXPECT_EQ(negotiation.opening(), (Bytes{IAC, WILL, COM_PORT, IAC, WILL, BINARY, IAC, DO, BINARY}));
    EXPECT_EQ(negotiation.awaited(), "the com-port option (RFC 2217)");
    // A ser2net server's greeting: each option it asks for or offers gets
    // one answer, and those this side offered itself none.
    const Bytes greeting = {IAC, WILL, SUPPRESS_GO_AHEAD,
                            IAC, DO,   SUPPRESS_GO_AHEAD,
                            IAC, WILL, 1,
                            IAC, DONT, 1,
                            IAC, DO,   BINARY,
                            IAC, WILL, BINARY,
                            IAC, DO,   COM_PORT};
    // Traced in order: WILL and DO for SUPPRESS_GO_AHEAD are both accepted, WILL 1 is declined,
    // and DONT 1 needs no reply. BINARY was offered in the opening, so its two lines draw nothing,
    // and DO COM_PORT releases the settings.
    EXPECT_EQ(serverSays(negotiation, greeting),
              (Bytes{IAC, DO, SUPPRESS_GO_AHEAD, IAC, WILL, SUPPRESS_GO_AHEAD, IAC, DONT, 1} + SETTINGS));
    EXPECT_EQ(negotiation.state(), State::Waiting);
    // Asked again, nothing is sent twice.
    EXPECT_EQ(serverSays(negotiation, greeting), (Bytes{IAC, DONT, 1}));
    // Notifications confirm nothing.
    EXPECT_EQ(serverSays(negotiation, confirmation(7, {0}) + BAUD_9600 + confirmation(6, {0x60})), Bytes{});
    // The baud confirmation counted although it sat between two notifications, so just the three
    // values still open are named.
    EXPECT_EQ(negotiation.awaited(), "8 data bits, no parity, 1 stop bit");
    serverSays(negotiation, EIGHT_BITS + NO_PARITY + ONE_STOP);
    EXPECT_EQ(negotiation.state(), State::Ready);
}

TEST(ComPortNegotiation, DeclinesWhatItDoesNotSpeak) {
    ComPortNegotiation negotiation(line9600());
    negotiation.opening();
    // WONT 5 and DONT 24 refuse what is already off. They get no reply, since answering a refusal
    // could keep both sides replying to each other.
    EXPECT_EQ(serverSays(negotiation, {IAC, DO, 24, IAC, WILL, 5, IAC, WONT, 5, IAC, DONT, 24}),
              (Bytes{IAC, WONT, 24, IAC, DONT, 5}));
}

struct RefusalCase {
    const char *name;
    Bytes server;
    const char *problem;
};

TEST(ComPortNegotiation, AServerThatRefusesOrSetsOtherValuesIsRefused) {
    const Bytes takes = {IAC, DO, COM_PORT};
    // Wrong values come at different points, and "other baud" is followed by three right
    // confirmations that must not hide it: 0x4B00 is 75 * 256 = 19200. The last case shows that
    // the option can still be lost after a value was confirmed.
    const RefusalCase cases[] = {
        {"declined", {IAC, DONT, COM_PORT}, "it declined the com-port option (RFC 2217)"},
        {"other baud", takes + confirmation(1, {0, 0, 0x4B, 0x00}) + EIGHT_BITS + NO_PARITY + ONE_STOP,
         "it set 19200 baud, not 9600"},
        {"seven bits", takes + BAUD_9600 + confirmation(2, {7}), "it set 7 data bits, not 8"},
        {"even parity", takes + BAUD_9600 + EIGHT_BITS + confirmation(3, {3}), "it set even parity, not no parity"},
        {"two stop bits", takes + BAUD_9600 + EIGHT_BITS + NO_PARITY + confirmation(4, {2}),
         "it set 2 stop bits, not 1 stop bit"},
        {"withdrawn after the settings", takes + BAUD_9600 + Bytes{IAC, DONT, COM_PORT},
         "it declined the com-port option (RFC 2217)"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is final, so every case needs a negotiation of its own.
        ComPortNegotiation negotiation(line9600());
        negotiation.opening();
        serverSays(negotiation, c.server);
        EXPECT_EQ(negotiation.state(), State::Refused);
        EXPECT_EQ(negotiation.problem(), c.problem);
        // A later right answer does not undo it.
        serverSays(negotiation, BAUD_9600 + EIGHT_BITS + NO_PARITY + ONE_STOP);
        EXPECT_EQ(negotiation.state(), State::Refused);
    }
}

}  // namespace
