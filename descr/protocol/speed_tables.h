// The camera's sixteen speed steps and the mapping of requested speeds to
// them.
#pragma once

#include <cstdint>

#include "kvdll.h"
#include "protocol/hex_digit.h"

namespace kvdll {

constexpr int SPEED_STEPS = 16;
using SpeedTable = int32_t[SPEED_STEPS];

// Both axes use the same steps; they are kept apart because they are separate
// tables of the camera. Ascending, in the host's speed unit.
inline constexpr SpeedTable PAN_SPEEDS = {
    KVDLL_SPEED_MIN, 21, 47, 100, 319, 706, 1201, 1827, 2654, 3555, 4497, 5752, 7163, 8602, 10310, KVDLL_SPEED_MAX};
inline constexpr SpeedTable TILT_SPEEDS = {
    KVDLL_SPEED_MIN, 21, 47, 100, 319, 706, 1201, 1827, 2654, 3555, 4497, 5752, 7163, 8602, 10310, KVDLL_SPEED_MAX};

// Index of the entry nearest to m (m >= 0): the number of midpoints between
// neighbouring entries that m reaches, so a tie goes to the higher index.
constexpr int nearestSpeedIndex(const SpeedTable &table, int64_t m) {
    if (m >= table[SPEED_STEPS - 1]) return SPEED_STEPS - 1;
    const int32_t twice = static_cast<int32_t>(2 * m);
    int index = 0;
    for (int i = 0; i + 1 < SPEED_STEPS; ++i) index += twice >= table[i] + table[i + 1] ? 1 : 0;
    return index;
}

// The step of every speed from 0 to the top entry, worked out once by the
// compiler: a motion frame then looks its two steps up.
static_assert(PAN_SPEEDS[SPEED_STEPS - 1] == TILT_SPEEDS[SPEED_STEPS - 1], "both axes end at one top speed");

struct SpeedSteps {
    uint8_t step[PAN_SPEEDS[SPEED_STEPS - 1] + 1];
};

constexpr SpeedSteps speedStepsOf(const SpeedTable &table) {
    SpeedSteps steps{};
    for (int32_t m = 0; m <= table[SPEED_STEPS - 1]; ++m) {
        steps.step[m] = static_cast<uint8_t>(nearestSpeedIndex(table, m));
    }
    return steps;
}

inline constexpr SpeedSteps PAN_STEPS = speedStepsOf(PAN_SPEEDS);
inline constexpr SpeedSteps TILT_STEPS = speedStepsOf(TILT_SPEEDS);

// The camera's step for a requested speed in the table unit, any 32-bit
// value; the sign goes into the direction, not the step.
inline int speedStep(const SpeedSteps &steps, int32_t request) {
    const uint32_t magnitude = request < 0 ? 0u - static_cast<uint32_t>(request) : static_cast<uint32_t>(request);
    return magnitude < sizeof steps.step ? steps.step[magnitude] : SPEED_STEPS - 1;
}

// The step as one upper-case hexadecimal character.
inline char speedDigit(int index) { return hexDigit(index); }

}  // namespace kvdll
