// What the web panel needs from the host: the cameras it may drive. The
// panel calls these from its control thread; the implementation serializes
// calls into the module (the session's one lock does that).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What became of a command or a button press.
struct ControlResult {
    // Refused, nothing sent: the camera already has as many commands waiting
    // for the line as it may.
    bool lineBusy = false;
    int32_t result = 0;  // the module's answer (execute)
    // Refused, nothing sent: the line's link is down, reconnecting.
    bool lineDown = false;
};

class CameraControl {
public:
    virtual ~CameraControl() = default;
    virtual std::vector<int> addresses() const = 0;
    // A move is never refused for room (its frames replace the camera's older
    // ones), only while the line's link is down.
    virtual ControlResult move(int address, int32_t pan, int32_t tilt, int32_t zoom) = 0;
    // The camera's stop, logged with why it went out.
    virtual void stop(int address, const std::string &cause) = 0;
    // Every camera's stop at once, before anything else waiting for the line.
    virtual void stopAll(const std::string &cause) = 0;
    virtual ControlResult execute(int address, int32_t code, int32_t argument) = 0;
    virtual ControlResult press(int address, const std::string &button) = 0;
};
