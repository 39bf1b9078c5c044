// What the checking module keeps for one live instance of the real module.
// The host's handle is the real module's own instance pointer; this record
// sits beside it, found through the registry.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "findings/rules.h"
#include "kvdll.h"

using CheckClock = std::chrono::steady_clock;

// Frames are handed to the host from a small ring of copies, so that a
// pointer the host keeps shows the kept-buffer pattern for the next few
// frames too, not the bytes of the next one.
constexpr int FRAME_COPIES = 8;

// Thread ids stay below 2^32: the top bit of insideThread is free.
constexpr uint64_t RELEASE_REQUESTED = uint64_t{1} << 63;

struct InstanceRecord {
    DriverInstance *handle = nullptr;  // as kvdll_init returned it
    intptr_t hostContext = 0;
    SendCallback hostSend = nullptr;

    // The thread inside a call on this instance (0: none), with
    // RELEASE_REQUESTED set once a release waits for that call to return,
    // and its call.
    std::atomic<uint64_t> insideThread{0};
    std::atomic<const char *> insideCall{nullptr};
    std::atomic<uint32_t> reported{0};  // one bit per rule already named for this instance
    std::atomic<bool> released{false};  // the real module's kvdll_release is done or under way

    // From here on, written only by the thread that holds insideThread (an
    // overlapping thread is named and leaves them alone).
    int sendDepth = 0;  // > 0 while the host's send runs for this instance
    CheckClock::time_point callTime;
    bool panTiltMoving = false;
    bool zoomMoving = false;
    char motionData[8] = {};  // the data characters of the frame that left it moving
    CheckClock::time_point lastMotionFrame;
    bool haveRefresh = false;  // a refresh came since the camera began to move
    CheckClock::time_point lastRefresh;
    unsigned nextCopy = 0;
    uint8_t copies[FRAME_COPIES][KVDLL_FRAME_SIZE] = {};

    bool moving() const { return panTiltMoving || zoomMoving; }
    bool heldBy(uint64_t thread) const {
        return (insideThread.load(std::memory_order_relaxed) & ~RELEASE_REQUESTED) == thread;
    }
};
