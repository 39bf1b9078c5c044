// The one frame every command travels in:
//   STX "AD" <address, 2 chars> ";GC7:" <7 data characters> ETX   (18 bytes)
// Inline: every entry point that sends builds its frame here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../interface/driver_instance.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "frames are assembled in little-endian words"
#endif

namespace kvdll {

constexpr int FRAME_DATA_SIZE = 7;

// The seven data characters of a frame, packed into one value with the first
// character in the lowest byte. Frames are built in registers and stored
// whole: building them byte by byte on the stack and copying them stalls on
// every frame.
using FrameData = uint64_t;

// frameData("9028", direction, panStep, tiltStep): a fixed prefix and the
// characters that follow it, seven in all.
template <size_t N, typename... Characters>
constexpr FrameData frameData(const char (&prefix)[N], Characters... characters) {
    static_assert(N - 1 + sizeof...(Characters) == FRAME_DATA_SIZE, "a frame carries seven data characters");
    FrameData data = 0;
    int shift = 0;
    for (size_t i = 0; i + 1 < N; ++i, shift += 8) data |= FrameData{static_cast<uint8_t>(prefix[i])} << shift;
    ((data |= FrameData{static_cast<uint8_t>(characters)} << shift, shift += 8), ...);
    return data;
}

// The address as by "%.2d", first two characters: 7 -> "07", 123 -> "12",
// -5 -> "-0".
inline void addressField(int32_t address, char out[2]) {
    // Work on the magnitude in 64 bits so that INT32_MIN has one too.
    const int64_t magnitude = address < 0 ? -int64_t{address} : int64_t{address};
    int64_t leading = magnitude;
    while (leading >= 100) leading /= 10;  // first two digits ("%.2d" pads to two)
    if (address < 0) {
        out[0] = '-';
        out[1] = static_cast<char>('0' + (magnitude < 10 ? 0 : leading / 10));
    } else {
        out[0] = static_cast<char>('0' + leading / 10);
        out[1] = static_cast<char>('0' + leading % 10);
    }
}

// Builds the frame on the stack around data and hands it to the instance's
// send function.
inline void sendFrame(const DriverInstance &instance, FrameData data) {
    if (instance.send == nullptr) return;
    char address[2];
    addressField(instance.address, address);
    auto at = [](uint64_t byte, int position) { return byte << (8 * position); };
    // Bytes 0-7: STX "AD" address ";GC"; bytes 8-15: "7:" and six data
    // characters; bytes 16-17: the last data character and ETX.
    const uint64_t low = 0x02 | at('A', 1) | at('D', 2) | at(static_cast<uint8_t>(address[0]), 3) |
                         at(static_cast<uint8_t>(address[1]), 4) | at(';', 5) | at('G', 6) | at('C', 7);
    const uint64_t high = '7' | at(':', 1) | at(data & 0xFFFFFFFFFFFFu, 2);
    const uint16_t tail = static_cast<uint16_t>(((data >> 48) & 0xFF) | at(0x03, 1));
    uint8_t frame[KVDLL_FRAME_SIZE];
    // The first sixteen bytes in one store, so that a host copying the frame
    // out reads what one store wrote.
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(frame),
                     _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low)));
#else
    std::memcpy(frame, &low, sizeof low);
    std::memcpy(frame + 8, &high, sizeof high);
#endif
    std::memcpy(frame + 16, &tail, sizeof tail);
    instance.send(instance.sendContext, frame, KVDLL_FRAME_SIZE);
}

}  // namespace kvdll
