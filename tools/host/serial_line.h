// A serial line the frames are written to: a real port, or a pseudo-terminal
// whose other end a listener opens. Both are set up raw with the capability
// text's settings. The platform part is serial_line_posix.cpp (termios).
#pragma once

#include <memory>
#include <string>

#include "capabilities.h"
#include "frame_sink.h"

class SerialLine : public FrameSink {
public:
    static std::unique_ptr<SerialLine> openPort(const std::string &device, const LineSettings &settings,
                                                std::string &error);
    // The pty's other end is name(); the tool keeps it open so that nothing
    // written is lost before the listener opens it.
    static std::unique_ptr<SerialLine> openPty(const LineSettings &settings, std::string &error);
    ~SerialLine() override;

    const std::string &name() const { return name_; }
    int descriptor() const { return fd_; }  // read from here to listen on the line
    bool failed() const { return failed_; }

    // Writes the whole frame, in order; gives up only when stop is requested
    // or the line fails (reported once on standard error).
    void frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    // Waits until what was written has left (a port), or, up to the time
    // given, until the listener has read it (a pty).
    void drain(int milliseconds);

private:
    SerialLine(int fd, int peer, std::string name) : fd_(fd), peer_(peer), name_(std::move(name)) {}
    int fd_;
    int peer_;  // the pty's other end, or -1 for a port
    std::string name_;
    bool failed_ = false;
};

// Puts a terminal device into raw mode with the given settings.
bool configureLine(int fd, const LineSettings &settings, std::string &error);

// Opens a source for listening, a device or a capture file, without blocking
// reads. Returns the descriptor or -1 with a message; live is true for a
// terminal device, which the caller then sets up with configureLine.
int openListeningSource(const std::string &path, bool &live, std::string &error);
