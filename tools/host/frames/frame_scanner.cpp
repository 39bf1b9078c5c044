/*
 * Gathers stream bytes in pending_ and cuts them off the front as events, each through emit, which
 * moves offset_ on by the same count. The stream may be fed in pieces of any size: a tail that
 * cannot be judged yet waits in pending_ for the next feed. finish reports that tail once no more
 * bytes will come.
 */
#include "frames/frame_scanner.h"

#include <algorithm>

#include "kvdll.h"

namespace {
constexpr size_t GARBAGE_PIECE = 64;
}  // namespace

// The event takes offset_ before it moves, so it holds the stream position of its first byte;
// count must not exceed pending_.size().
void FrameScanner::emit(std::vector<ScanEvent> &events, ScanEvent::Kind kind, size_t count, std::string reason) {
    ScanEvent event{kind, std::vector<uint8_t>(pending_.begin(), pending_.begin() + static_cast<long>(count)), offset_,
                    std::move(reason)};
    events.push_back(std::move(event));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
    offset_ += count;
}

std::vector<ScanEvent> FrameScanner::feed(const uint8_t *data, size_t length) {
    pending_.insert(pending_.end(), data, data + length);
    std::vector<ScanEvent> events;
    while (!pending_.empty()) {
        if (pending_[0] != KVDLL_FRAME_STX) {
            // Garbage is reported in one piece once the next start byte shows,
            // or in pieces of a bounded size while none does.
            auto start = std::find(pending_.begin(), pending_.end(), KVDLL_FRAME_STX);
            size_t count = static_cast<size_t>(start - pending_.begin());
            // With 150 garbage bytes and no start byte, two pieces of 64 go out and 22 wait here.
            if (start == pending_.end() && count < GARBAGE_PIECE) break;
            emit(events, ScanEvent::Kind::Garbage, std::min(count, GARBAGE_PIECE));
            continue;
        }
        size_t window = std::min(pending_.size(), static_cast<size_t>(KVDLL_FRAME_SIZE));
        // Starts at the second byte, as the first is the start byte itself. This comes before the
        // length check so that a cut frame is reported without waiting for a full one.
        auto restart = std::find(pending_.begin() + 1, pending_.begin() + static_cast<long>(window), KVDLL_FRAME_STX);
        if (restart != pending_.begin() + static_cast<long>(window)) {
            size_t count = static_cast<size_t>(restart - pending_.begin());
            emit(events, ScanEvent::Kind::Malformed, count, "cut short after " + std::to_string(count) + " bytes");
            continue;
        }
        if (pending_.size() < KVDLL_FRAME_SIZE) break;
        if (pending_[KVDLL_FRAME_SIZE - 1] != KVDLL_FRAME_ETX) {
            // The search above found no other start byte in these bytes, so dropping them all
            // loses no frame start.
            emit(events, ScanEvent::Kind::Malformed, KVDLL_FRAME_SIZE, "no ETX at byte 18");
            continue;
        }
        emit(events, ScanEvent::Kind::Frame, KVDLL_FRAME_SIZE);
    }
    return events;
}

std::vector<ScanEvent> FrameScanner::finish() {
    std::vector<ScanEvent> events;
    if (pending_.empty()) return events;
    if (pending_[0] != KVDLL_FRAME_STX) emit(events, ScanEvent::Kind::Garbage, pending_.size());
    else
        emit(events, ScanEvent::Kind::Malformed, pending_.size(),
             "stream ended after " + std::to_string(pending_.size()) + " bytes of a frame");
    return events;
}
