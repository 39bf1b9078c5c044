/*
 * Reads a serial line's short form into numbers and puts such settings into words for the user.
 * Settings are written only once the whole text has passed, so a failed parse leaves them as they
 * were.
 */
#include "common/line_settings.h"

#include "common/text_number.h"

bool parseLineSettings(const std::string &text, LineSettings &settings, std::string &error) {
    size_t comma = text.find(',');
    long long baud = 0;
    std::string frame = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    // The size test must stay ahead of the indexing. "9600,8N1" splits into "9600" and "8N1": 8
    // data bits, parity N, 1 stop bit.
    bool ok = comma != std::string::npos && parseInteger(text.substr(0, comma), 1, 10000000, baud) &&
              frame.size() == 3 && frame[0] >= '5' && frame[0] <= '8' &&
              std::string("NEOMS").find(frame[1]) != std::string::npos && (frame[2] == '1' || frame[2] == '2');
    if (!ok) {
        error = "line settings '" + text + "', expected BAUD,DPS such as 9600,8N1";
        return false;
    }
    settings.text = text;
    settings.baud = static_cast<int>(baud);
    settings.dataBits = frame[0] - '0';
    settings.parity = frame[1];
    settings.stopBits = frame[2] - '0';
    return true;
}

std::string describeLine(const LineSettings &settings) {
    // Whatever is not N, E, O or M reads as space parity; after a successful parse that can only
    // be S.
    const char *parity = settings.parity == 'N'   ? "no parity"
                         : settings.parity == 'E' ? "even parity"
                         : settings.parity == 'O' ? "odd parity"
                         : settings.parity == 'M' ? "mark parity"
                                                  : "space parity";
    return std::to_string(settings.baud) + " baud, " + std::to_string(settings.dataBits) + " data bits, " + parity +
           ", " + std::to_string(settings.stopBits) + (settings.stopBits == 1 ? " stop bit" : " stop bits");
}
