// What the cameras need of their line: a place for each frame the module
// makes, and whether a camera may have one more action waiting there.
#pragma once

#include <cstddef>
#include <vector>

#include "session/line_schedule.h"

class FrameQueue {
public:
    virtual ~FrameQueue() = default;
    // Takes a frame onto the line; false when the line does not take it.
    virtual bool push(LineFrame frame) = 0;
    virtual bool roomForAction(int address) const = 0;
    // The cameras are about to be stopped at once: drops what they have
    // waiting but their stops, which go first, as do the frames pushed
    // marked stopNow. How many frames were dropped.
    virtual size_t clearForStop(const std::vector<int> &addresses) = 0;
    // The line's link is down for now: nothing pushed would be carried.
    virtual bool lineDown() const { return false; }
};
