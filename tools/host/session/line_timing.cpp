/*
 * Works out how long bytes occupy a serial line and, from that, how many frames a second or a
 * refresh interval can carry. The cost of one character, with its start, parity and stop bits,
 * underlies each result. Lengths of time round up and frame counts round down, so the figures
 * don't promise more than the line can carry.
 */
#include "session/line_timing.h"

#include <cstdint>
#include <limits>

int bitsPerCharacter(const LineSettings &settings) {
    const int startBit = 1;
    const int parityBit = settings.parity == 'N' ? 0 : 1;
    return startBit + settings.dataBits + parityBit + settings.stopBits;
}

std::chrono::nanoseconds lineTime(const LineSettings &settings, size_t bytes) {
    // With no usable baud rate the time is zero, which camerasRefreshedEvery takes to mean no
    // limit.
    if (settings.baud <= 0) return std::chrono::nanoseconds::zero();
    const int64_t bits = static_cast<int64_t>(bytes) * bitsPerCharacter(settings);
    const int64_t nanosecondsPerSecond = 1000000000;
    const int64_t seconds = bits / settings.baud;
    const int64_t remainder = bits % settings.baud;
    if (seconds > std::numeric_limits<int64_t>::max() / nanosecondsPerSecond - 1) return std::chrono::nanoseconds::max();
    // Rounds up: 7 bytes of 10 bits at 9600 baud give 0 whole seconds and 7291667 ns, not 7291666.
    return std::chrono::nanoseconds(seconds * nanosecondsPerSecond +
                                    (remainder * nanosecondsPerSecond + settings.baud - 1) / settings.baud);
}

int framesPerSecond(const LineSettings &settings, size_t frameBytes) {
    const int64_t bitsPerFrame = static_cast<int64_t>(frameBytes) * bitsPerCharacter(settings);
    if (settings.baud <= 0 || bitsPerFrame <= 0) return 0;
    return static_cast<int>(settings.baud / bitsPerFrame);
}

int camerasRefreshedEvery(const LineSettings &settings, std::chrono::milliseconds interval, size_t frameBytes) {
    if (interval.count() <= 0) return 0;
    const std::chrono::nanoseconds frame = lineTime(settings, frameBytes);
    if (frame.count() == 0) return std::numeric_limits<int>::max();
    const int64_t cameras = std::chrono::nanoseconds(interval) / frame;
    return cameras > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(cameras);
}
