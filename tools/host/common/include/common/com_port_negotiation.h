// The client's side of the telnet com-port option (RFC 2217) at the start of
// a connection: it offers the option, answers the server's other options
// (binary and suppress-go-ahead taken, the rest declined), sets the line's
// speed, data bits, parity and stop bits once the server takes the option,
// and checks the four confirmations. The server's notifications (line and
// modem state) and anything after are ignored. Pure code: bytes in, bytes
// out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/line_settings.h"
#include "common/telnet_stream.h"

class ComPortNegotiation {
public:
    explicit ComPortNegotiation(const LineSettings &settings) : settings_(settings) {}

    // What the client sends first.
    std::vector<uint8_t> opening();
    // Takes one event from the server; what to answer is appended to answer.
    void take(const telnet::Event &event, std::vector<uint8_t> &answer);

    enum class State { Waiting, Ready, Refused };
    State state() const { return state_; }
    // Why the server's answer is no good, once Refused: "it declined the
    // com-port option", "it set 19200 baud, not 9600".
    const std::string &problem() const { return problem_; }
    // While Waiting: what the server has not yet confirmed ("the com-port
    // option", "9600 baud, 8 data bits").
    std::string awaited() const;

private:
    enum Setting { BAUD, DATA_BITS, PARITY, STOP_BITS, SETTINGS };
    void offerSettings(std::vector<uint8_t> &answer);
    void confirm(const telnet::Event &event);
    void refuse(const std::string &problem);
    LineSettings settings_;
    State state_ = State::Waiting;
    std::string problem_;
    bool ours_[256] = {};    // options this side has said WILL to, and the server took
    bool theirs_[256] = {};  // options the server said WILL to, and this side took
    bool offered_ = false;
    bool settingsSent_ = false;
    bool confirmed_[SETTINGS] = {};
};
