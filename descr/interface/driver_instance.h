// The per-camera record behind the host's opaque handle.
#pragma once

#include <cstdint>

#include "kvdll.h"

namespace kvdll {

constexpr int FRAME_HEAD_SIZE = 10;  // STX "AD" <address, 2 characters> ";GC7:"
constexpr int FRAME_DATA_SIZE = 7;   // the data characters that follow the head

// The seven data characters of one frame.
struct FrameData {
    char characters[FRAME_DATA_SIZE];
};

}  // namespace kvdll

struct DriverInstance {
    intptr_t sendContext;  // handed back unchanged to every send call
    SendCallback send;     // the host's transmit function
    int32_t lastPan;       // pan last commanded: quantized value times 100, signed
    int32_t lastTilt;      // tilt last commanded, same form
    int32_t lastZoom;      // zoom last commanded, as passed in
    int32_t address;       // the camera's address on the bus
    bool menuOpen;         // flipped by each press of OPEN_CLOSE_MENU
    bool moving;           // a motion or zoom is remembered: the refresh re-sends refreshData
    char frameHead[kvdll::FRAME_HEAD_SIZE];  // the start of every frame, built once from the address
    kvdll::FrameData refreshData;            // what the refresh sends while moving
};
