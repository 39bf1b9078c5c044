/*
 * Counts each frame and sums its second-to-last byte; length must be at least 2.
 */
#include "send_sink.h"

int32_t KVDLL_CALL sinkSend(intptr_t context, const uint8_t *frame, int32_t length) {
    auto *sink = reinterpret_cast<SendSink *>(context);
    sink->dataCharacters += frame[length - 2];
    ++sink->frames;
    return 0;
}
