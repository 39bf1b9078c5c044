// One sink that hands every frame and note on to several, in order: the log
// on standard output and the browser pages see the same line.
#pragma once

#include <vector>

#include "frames/frame_sink.h"

class FrameFanOut : public FrameSink {
public:
    explicit FrameFanOut(std::vector<FrameSink *> sinks) : sinks_(std::move(sinks)) {}
    // True when every sink took the frame.
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override {
        bool all = true;
        for (FrameSink *sink : sinks_) all = sink->frame(bytes, length, cause) && all;
        return all;
    }
    void note(const std::string &text) override {
        for (FrameSink *sink : sinks_) sink->note(text);
    }

private:
    std::vector<FrameSink *> sinks_;
};
