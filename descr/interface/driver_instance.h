// The per-camera record behind the host's opaque handle.
#pragma once

#include <cstdint>

#include "kvdll.h"

struct DriverInstance {
    intptr_t sendContext;  // handed back unchanged to every send call
    SendCallback send;     // the host's transmit function; null sends nothing
    int32_t lastPan;       // pan last commanded: quantized value times 100, signed
    int32_t lastTilt;      // tilt last commanded, same form
    int32_t lastZoom;      // zoom last commanded, as passed in
    int32_t address;       // the camera's address on the bus
    bool menuOpen;         // flipped by each press of OPEN_CLOSE_MENU
    bool refreshing;       // set only while the refresh command re-sends the motion
};
