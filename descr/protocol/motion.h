// Pan, tilt and zoom requests, and the motion each instance remembers.
#pragma once

#include <cstdint>

#include "../interface/driver_instance.h"

namespace kvdll {

// Sends the zoom stop, motion or zoom frames for the request and remembers it.
// While instance.refreshing is set, pan and tilt are taken as remembered
// (already quantized and times 100); the flag is clear on return.
void moveCamera(DriverInstance &instance, int32_t pan, int32_t tilt, int32_t zoom);

// The host's timer tick: re-sends the remembered motion, if any. The
// remembered zoom goes back unchanged, so no zoom stop can come out of it.
void refreshMotion(DriverInstance &instance);

}  // namespace kvdll
