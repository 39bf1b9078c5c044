#include "send_sink.h"

#include <cstring>

int32_t KVDLL_CALL sinkSend(intptr_t context, const uint8_t *frame, int32_t length) {
    auto *sink = reinterpret_cast<SendSink *>(context);
    std::memcpy(sink->last, frame, static_cast<size_t>(length));
    ++sink->frames;
    return 0;
}
