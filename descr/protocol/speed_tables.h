// The camera's sixteen speed steps and the mapping of requested speeds to
// them.
#pragma once

#include <cstdint>

#include "hex_digit.h"

namespace kvdll {

constexpr int SPEED_STEPS = 16;
using SpeedTable = int32_t[SPEED_STEPS];

// Both axes use the same steps; they are kept apart because they are separate
// tables of the camera. Ascending, in the host's speed unit.
inline constexpr SpeedTable PAN_SPEEDS = {10,   21,   47,   100,  319,  706,  1201,  1827,
                                          2654, 3555, 4497, 5752, 7163, 8602, 10310, 12024};
inline constexpr SpeedTable TILT_SPEEDS = {10,   21,   47,   100,  319,  706,  1201,  1827,
                                           2654, 3555, 4497, 5752, 7163, 8602, 10310, 12024};

// Index of the entry nearest to m (m >= 0): the number of midpoints between
// neighbouring entries that m reaches, so a tie goes to the higher index.
inline int nearestSpeedIndex(const SpeedTable &table, int64_t m) {
    if (m >= table[SPEED_STEPS - 1]) return SPEED_STEPS - 1;
    const int32_t twice = static_cast<int32_t>(2 * m);
    int index = 0;
    for (int i = 0; i + 1 < SPEED_STEPS; ++i) index += twice >= table[i] + table[i + 1] ? 1 : 0;
    return index;
}

// The camera's step for a requested speed in the table unit, any 32-bit
// value; the sign goes into the direction, not the step.
inline int speedStep(const SpeedTable &table, int32_t request) {
    return nearestSpeedIndex(table, request < 0 ? -int64_t{request} : int64_t{request});
}

// The step as one upper-case hexadecimal character.
inline char speedDigit(int index) { return hexDigit(index); }

}  // namespace kvdll
