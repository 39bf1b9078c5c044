// The one frame every command travels in:
//   STX "AD" <address, 2 characters> ";GC7:" <7 data characters> ETX   (18 bytes)
// The head up to ";GC7:" depends only on the address, so each instance builds
// it once; a frame is that head, the data characters and ETX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instance/driver_instance.h"
#include "kvdll.h"
#include "wvcs850/frame_vocabulary.h"

namespace kvdll {

// frameData("9028", direction, panStep, tiltStep): a fixed prefix and the
// characters that follow it, seven in all.
template <size_t N, typename... Characters>
constexpr FrameData frameData(const char (&prefix)[N], Characters... characters) {
    static_assert(N - 1 + sizeof...(Characters) == FRAME_DATA_SIZE, "a frame carries seven data characters");
    uint64_t packed = 0;
    int position = 0;
    auto append = [&](char c) { packed |= uint64_t{static_cast<uint8_t>(c)} << (8 * position++); };
    for (size_t i = 0; i + 1 < N; ++i) append(prefix[i]);
    (append(characters), ...);
    return FrameData{packed};
}

// The address as by "%.2d", first two characters: 7 -> "07", 123 -> "12",
// -5 -> "-0".
inline void addressField(int32_t address, char out[2]) {
    // The magnitude in 64 bits, so that INT32_MIN has one too.
    const int64_t magnitude = address < 0 ? -int64_t{address} : int64_t{address};
    int64_t leading = magnitude;
    while (leading >= 100) leading /= 10;
    if (address < 0) {
        out[0] = '-';
        out[1] = static_cast<char>('0' + leading / 10);
    } else {
        out[0] = static_cast<char>('0' + leading / 10);
        out[1] = static_cast<char>('0' + leading % 10);
    }
}

// STX "AD", the address field and ";GC7:".
inline void buildFrameHead(int32_t address, char head[FRAME_HEAD_SIZE]) {
    head[0] = static_cast<char>(KVDLL_FRAME_STX);
    std::memcpy(head + 1, wvcs850::FRAME_LEAD, 2);
    addressField(address, head + 3);
    std::memcpy(head + 5, wvcs850::FRAME_COMMAND, 5);
}

// Builds the frame on the stack and hands it to the instance's send function;
// the frame is valid only during that call.
inline void sendFrame(const DriverInstance &instance, const FrameData &data) {
    uint8_t frame[KVDLL_FRAME_SIZE];
    std::memcpy(frame, instance.frameHead, FRAME_HEAD_SIZE);
    for (int i = 0; i < FRAME_DATA_SIZE; ++i)
        frame[FRAME_HEAD_SIZE + i] = static_cast<uint8_t>(data.characters >> (8 * i));
    frame[KVDLL_FRAME_SIZE - 1] = KVDLL_FRAME_ETX;
    instance.send(instance.sendContext, frame, KVDLL_FRAME_SIZE);
}

}  // namespace kvdll
