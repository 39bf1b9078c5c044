/*
 * Negotiates a serial line's settings with a telnet server, as a state machine that is fed events
 * and appends its answers to a byte vector. The caller sends opening() first, then passes each
 * event to take(). A DO for the com-port option releases the four settings once, and the server's
 * echoes are compared with what was asked. Four matches lead to Ready, while a mismatch or a
 * declined option leads to Refused with the reason kept.
 */
#include "common/com_port_negotiation.h"

#include <algorithm>

#include "common/text_list.h"

using namespace telnet;

namespace {

// The com-port option's commands: the client's, and the server's answers to
// them, which are 100 more.
constexpr uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SERVER_OFFSET = 100;

// Any letter other than O, E, M and S, N included, becomes 1, which is no parity.
uint8_t parityCode(char parity) {
    switch (parity) {
        case 'O': return 2;
        case 'E': return 3;
        case 'M': return 4;
        case 'S': return 5;
        default: return 1;
    }
}

std::string parityName(uint8_t code) {
    switch (code) {
        case 1: return "no parity";
        case 2: return "odd parity";
        case 3: return "even parity";
        case 4: return "mark parity";
        case 5: return "space parity";
        default: return "parity code " + std::to_string(code);
    }
}

std::string stopBitsName(uint8_t code) {
    switch (code) {
        case 1: return "1 stop bit";
        case 2: return "2 stop bits";
        case 3: return "1.5 stop bits";
        default: return "stop size code " + std::to_string(code);
    }
}

// What this side agrees to do on the server's DO. The WILL case in take() accepts a narrower set,
// without com-port.
bool takenOption(uint8_t option) { return option == BINARY || option == SUPPRESS_GO_AHEAD || option == COM_PORT; }

}  // namespace

std::vector<uint8_t> ComPortNegotiation::opening() {
    std::vector<uint8_t> out;
    // Lets take() read a DO for com-port or binary as the reply to this offer; otherwise it would
    // send WILL a second time.
    offered_ = true;
    appendOption(WILL, COM_PORT, out);
    appendOption(WILL, BINARY, out);
    appendOption(DO, BINARY, out);
    return out;
}

void ComPortNegotiation::offerSettings(std::vector<uint8_t> &answer) {
    // A repeated DO for com-port must not send the settings again.
    if (settingsSent_) return;
    settingsSent_ = true;
    // The speed travels as four bytes, highest first: 9600 is 0x2580 and goes out as 0, 0, 37,
    // 128.
    const auto baud = static_cast<uint32_t>(settings_.baud);
    appendSubnegotiation(COM_PORT,
                         {SET_BAUDRATE, static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                          static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)},
                         answer);
    appendSubnegotiation(COM_PORT, {SET_DATASIZE, static_cast<uint8_t>(settings_.dataBits)}, answer);
    appendSubnegotiation(COM_PORT, {SET_PARITY, parityCode(settings_.parity)}, answer);
    appendSubnegotiation(COM_PORT, {SET_STOPSIZE, static_cast<uint8_t>(settings_.stopBits)}, answer);
}

void ComPortNegotiation::refuse(const std::string &problem) {
    // The first problem is the one reported; later ones do not overwrite it.
    if (state_ == State::Refused) return;
    state_ = State::Refused;
    problem_ = problem;
}

void ComPortNegotiation::take(const Event &event, std::vector<uint8_t> &answer) {
    if (event.kind == Event::Kind::Subnegotiation) {
        // Confirmations count only while Waiting, so a late one cannot turn Refused into Ready.
        if (event.option == COM_PORT && state_ == State::Waiting) confirm(event);
        return;
    }
    const uint8_t option = event.option;
    switch (event.verb) {
        case DO:
            if (!takenOption(option)) appendOption(WONT, option, answer);
            else if (!ours_[option]) {
                // Remembering the agreed state leaves a repeated DO unanswered, which keeps the
                // two sides from acknowledging each other without end.
                ours_[option] = true;
                // An option this side offered is taken by the DO itself.
                if (!(offered_ && (option == COM_PORT || option == BINARY))) appendOption(WILL, option, answer);
            }
            if (option == COM_PORT) offerSettings(answer);
            break;
        case DONT:
            // A DONT that answers this side's WILL needs no answer.
            if (ours_[option]) {
                // Once cleared, a second DONT gets no answer and a later DO counts as a fresh
                // request.
                ours_[option] = false;
                appendOption(WONT, option, answer);
            }
            if (option == COM_PORT) refuse("it declined the com-port option (RFC 2217)");
            break;
        case WILL:
            // Com-port is declined in this direction, since this side is the client and needs only
            // the server's DO for it.
            if (option != BINARY && option != SUPPRESS_GO_AHEAD) appendOption(DONT, option, answer);
            else if (!theirs_[option]) {
                theirs_[option] = true;
                if (!(offered_ && option == BINARY)) appendOption(DO, option, answer);
            }
            break;
        case WONT:
            // A WONT for an option that was not on, such as a refusal of the opening's DO for
            // binary, gets no answer.
            if (theirs_[option]) {
                theirs_[option] = false;
                appendOption(DONT, option, answer);
            }
            break;
        default: break;
    }
}

void ComPortNegotiation::confirm(const Event &event) {
    if (event.body.empty()) return;
    const std::vector<uint8_t> &body = event.body;
    switch (body[0]) {
        case SERVER_OFFSET + SET_BAUDRATE: {
            // The command byte and four speed bytes are needed; a shorter body is ignored and the
            // setting stays unconfirmed.
            if (body.size() < 5) return;
            const uint32_t baud =
                (uint32_t{body[1]} << 24) | (uint32_t{body[2]} << 16) | (uint32_t{body[3]} << 8) | uint32_t{body[4]};
            // With 9600 asked for, a body of 101, 0, 0, 75, 0 reads as 19200 and is refused.
            // Returning here also skips the test for Ready below.
            if (baud != static_cast<uint32_t>(settings_.baud))
                return refuse("it set " + std::to_string(baud) + " baud, not " + std::to_string(settings_.baud));
            confirmed_[BAUD] = true;
            break;
        }
        case SERVER_OFFSET + SET_DATASIZE:
            if (body.size() < 2) return;
            if (body[1] != settings_.dataBits)
                return refuse("it set " + std::to_string(body[1]) + " data bits, not " +
                              std::to_string(settings_.dataBits));
            confirmed_[DATA_BITS] = true;
            break;
        case SERVER_OFFSET + SET_PARITY:
            if (body.size() < 2) return;
            if (body[1] != parityCode(settings_.parity))
                return refuse("it set " + parityName(body[1]) + ", not " + parityName(parityCode(settings_.parity)));
            confirmed_[PARITY] = true;
            break;
        case SERVER_OFFSET + SET_STOPSIZE:
            if (body.size() < 2) return;
            if (body[1] != settings_.stopBits)
                return refuse("it set " + stopBitsName(body[1]) + ", not " +
                              stopBitsName(static_cast<uint8_t>(settings_.stopBits)));
            confirmed_[STOP_BITS] = true;
            break;
        default: return;  // notifications, the signature, flow control
    }
    // Confirmations may come in any order, and a duplicate merely sets its flag again.
    if (std::all_of(std::begin(confirmed_), std::end(confirmed_), [](bool done) { return done; }))
        state_ = State::Ready;
}

std::string ComPortNegotiation::awaited() const {
    if (!settingsSent_) return "the com-port option (RFC 2217)";
    // The names must follow the order of the Setting enum, because the loop below uses one index
    // for both arrays.
    const std::string names[SETTINGS] = {
        std::to_string(settings_.baud) + " baud", std::to_string(settings_.dataBits) + " data bits",
        parityName(parityCode(settings_.parity)), stopBitsName(static_cast<uint8_t>(settings_.stopBits))};
    // For 9600,8N1 with only the speed confirmed, this holds "8 data bits", "no parity" and "1
    // stop bit".
    std::vector<std::string> unconfirmed;
    for (int i = 0; i < SETTINGS; ++i)
        if (!confirmed_[i]) unconfirmed.push_back(names[i]);
    return joinedList(unconfirmed);
}
