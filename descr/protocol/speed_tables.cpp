#include "speed_tables.h"

namespace kvdll {

// Both axes use the same steps; they are kept apart because they are
// separate tables of the camera.
const SpeedTable PAN_SPEEDS = {10, 21, 47, 100, 319, 706, 1201, 1827, 2654, 3555, 4497, 5752, 7163, 8602, 10310, 12024};
const SpeedTable TILT_SPEEDS = {10,   21,   47,   100,  319,  706,  1201,  1827,
                                2654, 3555, 4497, 5752, 7163, 8602, 10310, 12024};

int nearestSpeedIndex(const SpeedTable &table, int64_t m) {
    // Lower bound: the first entry not below m.
    int low = 0;
    int high = SPEED_STEPS;
    while (low < high) {
        int middle = (low + high) / 2;
        if (table[middle] < m) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0) return 0;
    if (low == SPEED_STEPS) return SPEED_STEPS - 1;
    // m lies between table[low - 1] and table[low]; a tie goes up.
    return m - table[low - 1] < table[low] - m ? low - 1 : low;
}

QuantizedSpeed quantizeSpeed(const SpeedTable &table, int32_t v) {
    int64_t magnitude = v < 0 ? -int64_t{v} : int64_t{v};
    int index = nearestSpeedIndex(table, magnitude / 100);
    int32_t step = table[index] * 100;
    return {index, v > 0 ? step : (v < 0 ? -step : 0)};
}

char speedDigit(int index) { return "0123456789ABCDEF"[index & 0xF]; }

}  // namespace kvdll
