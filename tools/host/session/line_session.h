// Everything a running host holds for one line: where frames go (the port or
// pty when asked, then the log on standard output or a screen), the cameras
// and the refresh timer; and the orderly end: stop the timer, stop moving
// cameras, let the line drain, release the instances.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "session/camera_set.h"
#include "session/refresh_timer.h"
#include "platform/serial_port.h"
#include "commands/subcommands.h"

class HostLine : public FrameSink {
public:
    explicit HostLine(FrameSink &display) : display_(display) {}
    ~HostLine() override { finish(); }

    // Opens the line and creates the cameras; prints the pty's name on
    // announce (standard output by default) before anything is sent.
    bool start(const ToolContext &context, std::string &error, std::FILE *announce = stdout);
    // Idempotent. A camera whose stop may not have reached the line is named
    // on standard error.
    void finish();
    // The exit code once finished: 1 when the line, standard output or a
    // final stop failed, else 130 when a signal stopped the run, else the
    // given status.
    int exitStatus(int status) const;
    std::string lineName() const { return line_ ? line_->name() : std::string(); }

    HostSession &session() { return *session_; }
    // A frame is shown once it is on the line; one that is not was not sent.
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    void note(const std::string &text) override { display_.note(text); }

private:
    FrameSink &display_;
    std::unique_ptr<SerialLine> line_;
    std::unique_ptr<HostSession> session_;
    std::unique_ptr<RefreshTimer> timer_;
    bool finished_ = false;
    bool stopLost_ = false;
};
