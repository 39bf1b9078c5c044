// A serial line's settings, as the capability text gives them and as the
// platform sets up a port.
#pragma once

#include <optional>
#include <string>

#include "common/rs485_mode.h"

// A serial line as "9600,8N1": baud, data bits, parity letter, stop bits.
struct LineSettings {
    std::string text;
    int baud = 0;
    int dataBits = 0;
    char parity = 'N';
    int stopBits = 0;
    // A local port's RS-485 mode, when asked for; without it the port's
    // mode is left as it is.
    std::optional<Rs485Mode> rs485;
};

// "9600,8N1" read into settings; false with a message naming the text.
bool parseLineSettings(const std::string &text, LineSettings &settings, std::string &error);

// "9600 baud, 8 data bits, no parity, 1 stop bit".
std::string describeLine(const LineSettings &settings);
