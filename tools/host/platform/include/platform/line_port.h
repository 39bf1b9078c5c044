// One line's end as the line's writer sees it: a serial port, a pty, or any
// other way to the cameras. One thread at a time writes, waits and drains
// (the writer, then whoever ends the run); beginClosing(), state() and
// failure() may come from any thread.
//
// A port reports what went wrong and goes on answering; it never stops the
// run itself: whoever owns the run reads state() and decides.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

enum class PortState {
    Up,
    Reconnecting,  // down for now; frames written meanwhile are not carried
    Failed,        // for good: nothing more is written
};

class LinePort {
public:
    virtual ~LinePort() = default;

    // How messages name the line: a device path, COMn, a host and port.
    virtual std::string name() const = 0;
    virtual PortState state() const = 0;
    bool failed() const { return state() == PortState::Failed; }
    // Why the port failed ("Input/output error"), once it has; else empty.
    virtual std::string failure() const = 0;
    // Whether the port's state may change while nothing is written (a
    // network line watches its link, and may go Reconnecting and come back
    // Up by itself), so that its writer looks at it while idle too.
    virtual bool changesWhileIdle() const { return false; }

    // Writes the whole frame. False when it was not written whole: dropped
    // before its first byte once a stop is requested, or the port failed.
    virtual bool write(const uint8_t *bytes, size_t length) = 0;
    // After a write: until the port holds no more than keep bytes of what
    // was written, so that what waits, waits in the tool. False when the
    // port cannot say that it does (it failed, or the closing wait ran out):
    // the bytes it still held may never go out.
    virtual bool waitUntilSent(size_t keep) = 0;
    // The run is ending: from here on every frame is tried until the
    // closing wait ends, stop request or not.
    virtual void beginClosing() = 0;
    // How long, from a stop request or beginClosing(), the port may still
    // wait for the line. Set before the first write.
    virtual void setClosingWait(std::chrono::milliseconds wait) = 0;
    // Within the closing wait, until everything written has left. False when
    // bytes may still have been waiting at the end.
    virtual bool drain() = 0;
};
