// Cuts a byte stream from the line into frames. It resynchronises on the
// start byte: bytes before one are garbage, and a frame cut short by a new
// start byte or lacking its end byte is reported as malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScanEvent {
    enum class Kind { Frame, Garbage, Malformed };
    Kind kind;
    std::vector<uint8_t> bytes;
    size_t offset;       // position of the first byte in the stream
    std::string reason;  // for Malformed
};

class FrameScanner {
public:
    std::vector<ScanEvent> feed(const uint8_t *data, size_t length);
    // The end of the stream: whatever is left over.
    std::vector<ScanEvent> finish();

private:
    void emit(std::vector<ScanEvent> &events, ScanEvent::Kind kind, size_t count, std::string reason = {});
    std::vector<uint8_t> pending_;
    size_t offset_ = 0;
};
