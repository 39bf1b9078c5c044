/*
 * Turns frames and notes into time-stamped text lines, and either writes them to a stream at once
 * or keeps the newest ones for a screen to redraw. Both classes format the line before taking
 * their lock, so the lock covers just the write or the list, and lines from two threads can land
 * slightly out of stamp order.
 */
#include "frame_sink.h"

#include "frame_text.h"

// The first call fixes the zero point, so it returns about 0 and later stamps count from there.
double elapsedSeconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FrameLog::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    std::string line = frameLine(secondsStamp(elapsedSeconds()), bytes, length, cause);
    std::lock_guard<std::mutex> guard(lock_);
    std::fprintf(stream_, "%s\n", line.c_str());
    std::fflush(stream_);
}

void FrameLog::note(const std::string &text) {
    std::string line = secondsStamp(elapsedSeconds()) + " " + text;
    std::lock_guard<std::mutex> guard(lock_);
    std::fprintf(stream_, "%s\n", line.c_str());
    std::fflush(stream_);
}

void FrameHistory::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    add(frameLine(secondsStamp(elapsedSeconds()), bytes, length, cause, false));
}

void FrameHistory::note(const std::string &text) { add(secondsStamp(elapsedSeconds()) + " " + text); }

void FrameHistory::add(std::string line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::move(line));
    while (lines_.size() > capacity_) lines_.pop_front();
    ++generation_;
}

std::vector<std::string> FrameHistory::lines(unsigned &generation) const {
    std::lock_guard<std::mutex> guard(lock_);
    generation = generation_;
    return {lines_.begin(), lines_.end()};
}
