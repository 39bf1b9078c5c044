/*
 * Formats each frame or note as one stamped line, then hands it to standard output or appends it
 * to a bounded list. The stamp is taken before the write or the lock, so waiting there does not
 * shift it.
 */
#include "frames/frame_sink.h"

#include "common/process_clock.h"
#include "frames/frame_text.h"
#include "platform/standard_streams.h"

// The log only shows frames: one it cannot show has still gone out.
bool FrameLog::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    writeStandardOutput(frameLine(secondsStamp(elapsedSeconds()), bytes, length, cause) + "\n");
    return true;
}

void FrameLog::note(const std::string &text) {
    writeStandardOutput(secondsStamp(elapsedSeconds()) + " " + text + "\n");
}

bool FrameHistory::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    add(frameLine(secondsStamp(elapsedSeconds()), bytes, length, cause, false));
    return true;
}

void FrameHistory::note(const std::string &text) { add(secondsStamp(elapsedSeconds()) + " " + text); }

void FrameHistory::add(std::string line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::move(line));
    while (lines_.size() > capacity_) lines_.pop_front();
    // Counts additions, not lines: at capacity the size stays the same, and this number still
    // shows a reader that the content changed.
    ++generation_;
}

std::vector<std::string> FrameHistory::lines(unsigned &generation) const {
    std::lock_guard<std::mutex> guard(lock_);
    generation = generation_;
    return {lines_.begin(), lines_.end()};
}
