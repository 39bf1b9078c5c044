// The module's pan and tilt speeds, one for each of the camera's sixteen
// speed steps 0 to F: the module maps each of them to its own step, so a
// speed chosen from here moves the camera at exactly that step.
#pragma once

#include <cstdint>

#include "kvdll.h"

constexpr int32_t SPEED_STEPS[] = {
    KVDLL_SPEED_MIN, 21, 47, 100, 319, 706, 1201, 1827, 2654, 3555, 4497, 5752, 7163, 8602, 10310, KVDLL_SPEED_MAX};
