// The send function every benchmark hands frames to: it counts the frame and
// reads its last data character, as little as a host can do with a frame.
#pragma once

#include "kvdll.h"

#include <cstdint>

struct SendSink {
    int64_t frames = 0;
    uint32_t dataCharacters = 0;  // sum of the last data characters seen
};

// Defined in its own file so that no benchmark can inline it.
int32_t KVDLL_CALL sinkSend(intptr_t context, const uint8_t *frame, int32_t length);
