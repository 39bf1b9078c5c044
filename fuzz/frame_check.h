// Checks shared by the harnesses: a frame the module hands to the send
// function must be well formed, and anything else is a crash the fuzzer
// reports.
#pragma once

#include "kvdll.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void require(bool condition, const char *what) {
    if (!condition) fail(what);
}

inline bool isUpperHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// STX "AD" a1 a2 ";GC7:" d1..d7 ETX, the address as "%.2d" would print it.
inline void checkFrame(const uint8_t *frame, int32_t length) {
    require(frame != nullptr, "frame pointer is null");
    require(length == KVDLL_FRAME_SIZE, "frame is not 18 bytes");
    require(frame[0] == 0x02 && frame[17] == 0x03, "frame lacks STX or ETX");
    require(std::memcmp(frame + 1, "AD", 2) == 0 && std::memcmp(frame + 5, ";GC7:", 5) == 0, "frame header is wrong");
    const bool digitsAddress = frame[3] >= '0' && frame[3] <= '9';
    const bool negativeAddress = frame[3] == '-';
    require((digitsAddress || negativeAddress) && frame[4] >= '0' && frame[4] <= '9', "address field is wrong");
    for (int i = 10; i < 17; ++i) require(isUpperHex(frame[i]), "data character is not upper-case hex");
}

}  // namespace fuzzcheck
