/*
 * Builds the text line for a frame from the stamp, the optional hexadecimal bytes, the printable
 * characters, the meaning from decodeFrame and the cause. Bytes that are no valid frame still give
 * a line, with the decoder's reason as the meaning.
 */
#include "frames/frame_text.h"

#include <cstdio>

#include "frames/frame_decoder.h"

std::string hexBytes(const uint8_t *bytes, size_t length) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        if (i != 0) text += ' ';
        text += digits;
    }
    return text;
}

std::string printableBytes(const uint8_t *bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    return text;
}

std::string secondsStamp(double seconds) {
    char text[32];
    // Padding to 8 characters keeps the columns aligned up to 9999.999 seconds; longer times widen
    // the stamp.
    std::snprintf(text, sizeof text, "[%8.3f]", seconds);
    return text;
}

std::string frameLine(const std::string &stamp, const uint8_t *bytes, size_t length, const std::string &cause,
                      bool withHex) {
    DecodedFrame frame = decodeFrame(bytes, length);
    std::string line = stamp + " " + (withHex ? hexBytes(bytes, length) + "  " : std::string()) +
                       printableBytes(bytes, length) + "  " + frame.meaning;
    if (!cause.empty()) line += "  (" + cause + ")";
    return line;
}
