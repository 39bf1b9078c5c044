#include "common/telnet_stream.h"

namespace telnet {

void appendEscaped(const uint8_t *bytes, size_t length, std::vector<uint8_t> &out) {
    for (size_t i = 0; i < length; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == IAC) out.push_back(IAC);
    }
}

void appendOption(uint8_t verb, uint8_t option, std::vector<uint8_t> &out) {
    out.insert(out.end(), {IAC, verb, option});
}

void appendSubnegotiation(uint8_t option, const std::vector<uint8_t> &body, std::vector<uint8_t> &out) {
    out.insert(out.end(), {IAC, SB, option});
    appendEscaped(body.data(), body.size(), out);
    out.insert(out.end(), {IAC, SE});
}

void Reader::feed(const uint8_t *bytes, size_t length, std::vector<uint8_t> &data, std::vector<Event> &events) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        switch (state_) {
            case State::Data:
                if (byte == IAC) state_ = State::Command;
                else data.push_back(byte);
                break;
            case State::Command:
                state_ = State::Data;
                if (byte == IAC) data.push_back(IAC);
                else if (byte >= WILL) {
                    verb_ = byte;
                    state_ = State::Option;
                } else if (byte == SB) {
                    sub_ = Event{Event::Kind::Subnegotiation, 0, 0, {}};
                    subHasOption_ = false;
                    state_ = State::Sub;
                }
                break;
            case State::Option:
                events.push_back(Event{Event::Kind::Option, verb_, byte, {}});
                state_ = State::Data;
                break;
            case State::Sub:
                if (byte == IAC) state_ = State::SubCommand;
                else if (!subHasOption_) {
                    sub_.option = byte;
                    subHasOption_ = true;
                } else if (sub_.body.size() < LONGEST_BODY) sub_.body.push_back(byte);
                break;
            case State::SubCommand:
                state_ = State::Sub;
                if (byte == IAC && sub_.body.size() < LONGEST_BODY && subHasOption_) sub_.body.push_back(IAC);
                else if (byte == IAC && !subHasOption_) {
                    sub_.option = IAC;
                    subHasOption_ = true;
                } else if (byte == SE) {
                    if (subHasOption_) events.push_back(std::move(sub_));
                    sub_ = Event{};
                    state_ = State::Data;
                }
                break;
        }
    }
}

}  // namespace telnet
