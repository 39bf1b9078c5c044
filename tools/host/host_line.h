// Everything a running host holds for one line: where frames go (the log on
// standard output or a screen, and a port or pty when asked), the cameras and
// the refresh timer; and the orderly end: stop the timer, stop moving
// cameras, let the line drain, release the instances.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host_session.h"
#include "refresh_timer.h"
#include "serial_line.h"
#include "subcommands.h"

class HostLine {
public:
    explicit HostLine(FrameSink &display) : display_(display) {}
    ~HostLine() { finish(); }

    // Opens the line and creates the cameras; prints the pty's name on
    // announce (standard output by default) before anything is sent.
    bool start(const ToolContext &context, std::string &error, std::FILE *announce = stdout);
    void finish();
    bool lineFailed() const { return line_ && line_->failed(); }
    std::string lineName() const { return line_ ? line_->name() : std::string(); }

    HostSession &session() { return *session_; }
    FrameSink &log() { return fanout_; }

private:
    FrameSink &display_;
    FrameFanout fanout_;
    std::unique_ptr<SerialLine> line_;
    std::unique_ptr<HostSession> session_;
    std::unique_ptr<RefreshTimer> timer_;
};
