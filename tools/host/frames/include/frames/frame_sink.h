// Where frames go once they are on the line. The line's writer thread passes
// them whole, one after another; notes come from whichever thread the host
// acts on (script, keys, the line's writer), so a sink takes them in any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // True when the frame went where it had to go.
    virtual bool frame(const uint8_t *bytes, size_t length, const std::string &cause) = 0;
    // A line of text about what the host did (commands, results); not a frame.
    virtual void note(const std::string &) {}
};

// One text line per frame and note on standard output, time-stamped when the
// line took the frame (or the note came), before it waits in the output's
// queue.
class FrameLog : public FrameSink {
public:
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    void note(const std::string &text) override;
};

// The last lines in short form, for a screen that redraws them.
class FrameHistory : public FrameSink {
public:
    explicit FrameHistory(size_t capacity) : capacity_(capacity) {}
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    void note(const std::string &text) override;
    std::vector<std::string> lines(unsigned &generation) const;

private:
    void add(std::string line);
    mutable std::mutex lock_;
    size_t capacity_;
    std::deque<std::string> lines_;
    unsigned generation_ = 0;
};
