// Pan, tilt and zoom requests, and the motion each instance remembers.
#pragma once

#include <cstdint>

#include "../interface/driver_instance.h"

namespace kvdll {

// Sends the zoom stop, motion or zoom frames for the request and remembers it.
// While instance.refreshing is set, pan and tilt are taken as remembered
// (already quantized and times 100); the flag is clear on return.
void moveCamera(DriverInstance &instance, int32_t pan, int32_t tilt, int32_t zoom);

}  // namespace kvdll
