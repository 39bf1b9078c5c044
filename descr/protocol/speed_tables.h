// The camera's sixteen speed steps and the mapping of requested speeds to them.
#pragma once

#include <cstdint>

namespace kvdll {

constexpr int SPEED_STEPS = 16;
using SpeedTable = int32_t[SPEED_STEPS];

extern const SpeedTable PAN_SPEEDS;
extern const SpeedTable TILT_SPEEDS;

struct QuantizedSpeed {
    int index;      // the camera's speed step, 0..15
    int32_t value;  // the step's table value times 100, with the request's sign
};

// Index of the entry nearest to m (m >= 0); on a tie the higher index.
int nearestSpeedIndex(const SpeedTable &table, int64_t m);

// v is in hundredths of the table unit. A non-zero v never quantizes to 0,
// and a quantized value quantizes to itself.
QuantizedSpeed quantizeSpeed(const SpeedTable &table, int32_t v);

// The step as one upper-case hexadecimal character.
char speedDigit(int index);

}  // namespace kvdll
