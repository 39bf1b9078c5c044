#include "common/rs485_mode.h"

#include <set>

#include "common/text_number.h"

bool parseRs485Mode(const std::string &text, Rs485Mode &mode, std::string &error) {
    mode = Rs485Mode{};
    const std::string expected = "expected rts-on-send or rts-after-send, delay-before=MS and delay-after=MS (0 to " +
                                 std::to_string(RS485_LONGEST_DELAY_MS) + "), separated by commas";
    if (text.empty()) {
        error = "'': " + expected;
        return false;
    }
    std::set<std::string> seen;
    for (size_t at = 0; at <= text.size();) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string word = text.substr(at, comma - at);
        at = comma + 1;
        const std::string name = word.substr(0, word.find('='));
        const std::string key = name == "rts-after-send" ? "rts-on-send" : name;
        if (!seen.insert(key).second) {
            error = "'" + text + "': " +
                    (key == "rts-on-send" && seen.count(name) == 0 ? "rts-on-send and rts-after-send exclude each other"
                                                                   : name + " is given twice");
            return false;
        }
        if (word == "rts-on-send" || word == "rts-after-send") {
            mode.rtsOnSend = word == "rts-on-send";
            continue;
        }
        long long ms = 0;
        const bool delay = (name == "delay-before" || name == "delay-after") && word.size() > name.size() &&
                           parseInteger(word.substr(name.size() + 1), 0, RS485_LONGEST_DELAY_MS, ms);
        if (!delay) {
            error = "'" + text + "': '" + word + "' is not understood: " + expected;
            return false;
        }
        (name == "delay-before" ? mode.delayBeforeMs : mode.delayAfterMs) = static_cast<int>(ms);
    }
    return true;
}
