#include "common/shown_bytes.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at text[at], or 0 when the
// byte there does not begin one (a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF or a sequence cut short).
size_t characterLength(const std::string &text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return 0;
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F).
bool isControl(const std::string &text, size_t at, size_t length) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void appendEscaped(std::string &result, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    result += escaped;
}

}  // namespace

std::string shownBytes(const std::string &text, size_t longest) {
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = characterLength(text, at);
        const bool escaped = length == 0 || isControl(text, at, length);
        if (length == 0) length = 1;  // a byte of its own
        if (at + length > longest) break;
        if (escaped) {
            for (size_t i = 0; i < length; ++i) appendEscaped(result, static_cast<unsigned char>(text[at + i]));
        } else {
            result.append(text, at, length);
        }
        at += length;
    }
    if (at < text.size()) result += "... (" + std::to_string(text.size()) + " bytes)";
    return result;
}

std::string shownBytes(const std::string &text) { return shownBytes(text, SIZE_MAX); }
