// A host's send function that records every frame it is handed.
#pragma once

#include <string>
#include <vector>

#include "kvdll.h"

namespace kvdll_test {

struct SentFrame {
    intptr_t context;
    int32_t length;
    std::string bytes;  // the first `length` bytes (none for a bad length)
};

struct RecordingSender {
    std::vector<SentFrame> frames;

    intptr_t context() const { return reinterpret_cast<intptr_t>(this); }

    static int32_t KVDLL_CALL record(intptr_t context, const uint8_t *frame, int32_t length) {
        auto *self = reinterpret_cast<RecordingSender *>(context);
        SentFrame sent{context, length, {}};
        if (frame != nullptr && length > 0 && length <= 1024) sent.bytes.assign(frame, frame + length);
        self->frames.push_back(sent);
        return 0;
    }

    // The frames sent since the last call, as their 16 characters between
    // STX and ETX; a frame of the wrong shape is shown whole, marked "bad:".
    std::vector<std::string> take();
};

}  // namespace kvdll_test
