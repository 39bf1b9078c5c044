// How long bytes take on a serial line with given settings. Every character
// on the wire is a start bit, the data bits, a parity bit unless the parity
// is none, and the stop bits: 9600,8N1 is 10 bits a byte, so a camera frame
// of 18 bytes takes 18.75 ms and the line carries 53 of them a second.
#pragma once

#include <chrono>
#include <cstddef>

#include "module/capabilities.h"

// Every frame the module builds is this long.
constexpr size_t CAMERA_FRAME_BYTES = 18;

int bitsPerCharacter(const LineSettings &settings);

// Rounded up to the nanosecond, so that pacing by it never outruns the line.
// Zero when the baud rate is not positive.
std::chrono::nanoseconds lineTime(const LineSettings &settings, size_t bytes);

// Whole frames of the given length the line carries each second.
int framesPerSecond(const LineSettings &settings, size_t frameBytes = CAMERA_FRAME_BYTES);

// How many cameras the line refreshes, one frame each, within the given
// interval (26 at 9600,8N1 and 500 ms); the largest int when frames take no
// time, none when the interval is not positive.
int camerasRefreshedEvery(const LineSettings &settings, std::chrono::milliseconds interval,
                          size_t frameBytes = CAMERA_FRAME_BYTES);
