// Reads a command frame from its bytes alone: what a listener on the line
// can tell, with no knowledge of the call that produced it. It gives a
// meaning only to the data characters the camera's frames define; anything
// else is unknown data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FrameKind {
    Motion,      // pan and/or tilt with speed steps
    MotionStop,  // pan and tilt stop
    ZoomStop,
    Zoom,
    Drive,     // command 19: +, - or stop
    SwitchOn,  // command 33
    Preset,    // preset code as sent by command 102, or 103 (number + 100)
    Button,
    Unknown,     // a well-formed frame whose address or data no frame defines
    KeptBuffer,  // the checking module's pattern: a host wrote a frame buffer after its send returned
    Malformed,   // not a frame: wrong length, start, end or header
};

struct DecodedFrame {
    FrameKind kind = FrameKind::Malformed;
    std::string address;    // the two address characters
    std::string data;       // the seven data characters
    int panDirection = 0;   // -1 left, +1 right (the sign of the pan speed)
    int tiltDirection = 0;  // -1 down, +1 up (the sign of the tilt speed)
    int panStep = 0;        // 0..15
    int tiltStep = 0;
    int direction = 0;     // zoom: +1 in, -1 out; drive: +1, -1, 0 stop
    int presetNumber = 0;  // 1..64
    bool presetPlus100 = false;
    std::string button;  // button identifier; OPEN_CLOSE_MENU carries open/close in buttonState
    std::string buttonState;
    std::string meaning;  // one readable phrase, starting with the camera when its address is known
};

DecodedFrame decodeFrame(const uint8_t *bytes, size_t length);
