// The per-camera record behind the host's opaque handle.
#pragma once

#include <cstdint>

#include "kvdll.h"

namespace kvdll {

constexpr int FRAME_HEAD_SIZE = 10;  // STX "AD" <address, 2 characters> ";GC7:"
constexpr int FRAME_DATA_SIZE = 7;   // the data characters that follow the head

// The seven data characters of one frame, the first in the lowest byte. Held
// in one integer, a frame's data stays in a register from its choice to its
// frame: read back from bytes just stored one by one, it would stall each call.
struct FrameData {
    uint64_t characters;
};

}  // namespace kvdll

struct DriverInstance {
    intptr_t sendContext;  // handed back unchanged to every send call
    SendCallback send;     // the host's transmit function
    int32_t lastZoom;      // zoom last commanded, as passed in
    int32_t address;       // the camera's address on the bus
    bool menuOpen;         // flipped by each press of OPEN_CLOSE_MENU
    bool panOrTiltMoving;  // the last motion request moved pan or tilt, so a stop is due when they end
    bool moving;           // a motion or zoom is remembered: the refresh re-sends refreshData
    char frameHead[kvdll::FRAME_HEAD_SIZE];  // the start of every frame, built once from the address
    kvdll::FrameData refreshData;            // what the refresh sends while moving
};
