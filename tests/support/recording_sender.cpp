/*
 * Turns the recorded frames into strings a test can compare, checking context, length and framing
 * bytes so that a misshapen frame shows up as a difference.
 */
#include "recording_sender.h"

namespace kvdll_test {
namespace {

// The size is tested before front() and back(), which an empty string doesn't have.
bool wellFormed(const SentFrame &frame, intptr_t context) {
    return frame.context == context && frame.length == KVDLL_FRAME_SIZE && frame.bytes.size() == 18 &&
           frame.bytes.front() == '\x02' && frame.bytes.back() == '\x03';
}

std::string escaped(const std::string &bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> RecordingSender::take() {
    std::vector<std::string> out;
    for (const SentFrame &frame : frames) {
        if (wellFormed(frame, context())) {
            out.push_back(frame.bytes.substr(1, 16));
        } else {
            out.push_back("bad:length=" + std::to_string(frame.length) +
                          (frame.context == context() ? "" : ",wrong-context") + ":" + escaped(frame.bytes));
        }
    }
    frames.clear();
    return out;
}

}  // namespace kvdll_test
