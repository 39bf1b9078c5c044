// Pan, tilt and zoom requests, and the motion each instance remembers.
#pragma once

#include <cstdint>

#include "instance/driver_instance.h"

namespace kvdll {

// Sends the zoom stop, motion or zoom frames for the request (pan and tilt in
// the speed tables' unit, zoom by its sign) and remembers it.
void moveCamera(DriverInstance &instance, int32_t pan, int32_t tilt, int32_t zoom);

// The host's timer tick: re-sends the remembered motion or zoom, if any. It
// never sends a zoom stop and changes nothing.
void refreshMotion(const DriverInstance &instance);

}  // namespace kvdll
