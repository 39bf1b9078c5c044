// A serial line the frames are written to: a real port, or a pseudo-terminal
// whose other end a listener opens. Both are set up raw with the capability
// text's settings. The platform part is serial_line_posix.cpp (termios).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "module/capabilities.h"

// How long the end of a run may wait for the line: to finish a frame begun
// before a stop request, to take the stop frames, and to drain.
constexpr int CLOSING_WAIT_MS = 5000;

class SerialLine {
public:
    static std::unique_ptr<SerialLine> openPort(const std::string &device, const LineSettings &settings,
                                                std::string &error);
    // The pty's other end is name(); the tool keeps it open so that nothing
    // written is lost before the listener opens it.
    static std::unique_ptr<SerialLine> openPty(const LineSettings &settings, std::string &error);
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    const std::string &name() const { return name_; }
    int descriptor() const { return fd_; }  // read from here to listen on the line
    bool failed() const { return failed_; }

    // Writes the whole frame, waiting while the line is full. Once a stop is
    // requested a frame not yet begun is dropped, and one begun is finished
    // within the closing wait. False when the frame was not written whole; a
    // line that reports an error, or leaves a begun frame unfinished, is
    // failed: reported once on standard error, the tool asked to stop, and
    // nothing more is written.
    bool write(const uint8_t *bytes, size_t length);
    // From here on every frame is tried until the closing wait ends, stop
    // request or not.
    void beginClosing();
    // Waits, within the closing wait, until what was written has left (a
    // port) or the listener has read it (a pty). False when bytes were still
    // waiting at the end.
    bool drain();

private:
    using Clock = std::chrono::steady_clock;
    SerialLine(int fd, int peer, std::string name) : fd_(fd), peer_(peer), name_(std::move(name)) {}
    void fail(const std::string &reason);
    Clock::time_point closingDeadline();
    int fd_;
    int peer_;  // the pty's other end, or -1 for a port
    std::string name_;
    bool failed_ = false;
    bool closing_ = false;
    std::optional<Clock::time_point> deadline_;
};

// Puts a terminal device into raw mode with the given settings.
bool configureLine(int fd, const LineSettings &settings, std::string &error);

// Opens a source for listening, a device or a capture file, without blocking
// reads. Returns the descriptor or -1 with a message; live is true for a
// terminal device, which the caller then sets up with configureLine.
int openListeningSource(const std::string &path, bool &live, std::string &error);
