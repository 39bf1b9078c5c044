// Telnet's framing of a byte stream (RFC 854): line data with every 255
// (IAC) doubled, and between the data the peer's commands, option
// negotiation (WILL, WONT, DO, DONT) and subnegotiation (SB ... SE). Pure
// code: no socket here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telnet {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t BINARY = 0, SUPPRESS_GO_AHEAD = 3, COM_PORT = 44;

// Appends the line data to out, each IAC doubled.
void appendEscaped(const uint8_t *bytes, size_t length, std::vector<uint8_t> &out);
// IAC verb option.
void appendOption(uint8_t verb, uint8_t option, std::vector<uint8_t> &out);
// IAC SB option body IAC SE, with IAC doubled in the body.
void appendSubnegotiation(uint8_t option, const std::vector<uint8_t> &body, std::vector<uint8_t> &out);

struct Event {
    enum class Kind { Option, Subnegotiation };
    Kind kind = Kind::Option;
    uint8_t verb = 0;  // WILL, WONT, DO or DONT for an option
    uint8_t option = 0;
    std::vector<uint8_t> body;  // a subnegotiation's bytes after its option, IACs undoubled
};

// Splits what a telnet peer sends into line data and events, across reads
// cut anywhere. Other commands (NOP, GA, ...) carry nothing and are dropped;
// a subnegotiation longer than any this tool reads is cut to its first
// bytes.
class Reader {
public:
    void feed(const uint8_t *bytes, size_t length, std::vector<uint8_t> &data, std::vector<Event> &events);

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    static constexpr size_t LONGEST_BODY = 64;
    State state_ = State::Data;
    uint8_t verb_ = 0;
    Event sub_;
    bool subHasOption_ = false;
};

}  // namespace telnet
