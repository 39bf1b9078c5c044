// The send function every benchmark hands frames to: it consumes the frame
// the way a host's transmit queue would, by copying it out.
#pragma once

#include "kvdll.h"

#include <cstdint>

struct SendSink {
    int64_t frames = 0;
    uint8_t last[KVDLL_FRAME_SIZE] = {};
};

// Defined in its own file so that no benchmark can inline it.
int32_t KVDLL_CALL sinkSend(intptr_t context, const uint8_t *frame, int32_t length);
