// A local port's RS-485 mode, as --rs485 asks for it: the UART drives the
// transceiver's RTS while it sends (or, with rts-after-send, while it does
// not), with delays in milliseconds before and after sending.
#pragma once

#include <string>

struct Rs485Mode {
    bool rtsOnSend = true;
    int delayBeforeMs = 0;
    int delayAfterMs = 0;
};

// "rts-on-send,delay-before=0,delay-after=1": any of the words, each once,
// in any order; what is not given keeps its default. False with a message
// naming the word that was wrong.
bool parseRs485Mode(const std::string &text, Rs485Mode &mode, std::string &error);

// The longest delay the option takes, in milliseconds.
constexpr int RS485_LONGEST_DELAY_MS = 1000;
