// Everything a running host holds for one line: the line's own queue and its
// writer (to the port or pty when asked, then the log on standard output or
// a screen), the cameras and the refresh timer; and the orderly end: stop the
// timer, stop moving cameras, let the line drain, release the instances, and
// name every camera the line may have left moving.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kvdll_api.h"
#include "module/camera_parameters.h"
#include "module/capabilities.h"
#include "platform/line_port.h"
#include "session/camera_set.h"
#include "session/line_control.h"
#include "session/paced_line.h"
#include "session/refresh_timer.h"

// What the line is and what is on it.
struct LineSetup {
    std::string port;       // a serial port to write to, or empty
    bool pty = false;       // a new pseudo-terminal to write to
    bool reconnect = true;  // a network line whose link goes down is made again
    LineSettings settings;
    int refreshIntervalMs = 0;
    std::vector<CameraSetup> cameras;
};

class LineSession : public FrameSink {
public:
    explicit LineSession(FrameSink &display, const LineControl &control = processLineControl())
        : display_(display), control_(control) {}
    ~LineSession() override { finish(); }

    // Opens the line and creates the cameras; prints the pty's name on
    // announce (standard output by default) before anything is sent.
    enum class Announce { OnStandardOutput, OnStandardError };
    bool start(const KvdllApi &api, const LineSetup &setup, std::string &error,
               Announce announce = Announce::OnStandardOutput);
    // The same on a port opened elsewhere, or none (the display alone); the
    // setup's port and pty are not looked at.
    bool start(const KvdllApi &api, const LineSetup &setup, std::unique_ptr<LinePort> port, std::string &error);
    // Idempotent. A camera whose stop may not have reached the line is named
    // on standard error.
    void finish();
    // The cameras finish() named, in address order.
    const std::vector<int> &camerasLeftMoving() const { return lost_; }
    // The exit code once finished: EXIT_FAILED when the line, standard
    // output or a final stop failed, else EXIT_INTERRUPTED when the user or
    // the system stopped the run, else the given status.
    int exitStatus(int status) const;
    // The same when standard output went with a terminal that hung up: what
    // the screen could no longer show does not fail the run.
    int exitStatusWithoutOutput(int status) const;
    std::string lineName() const { return line_ ? line_->name() : std::string(); }
    // The line-full notice while more cameras move than the line refreshes
    // at the timer's interval, else empty.
    std::string lineLoad() const { return line_ ? line_->loadNotice() : std::string(); }
    // Until the commands' frames so far are on the line; false once a stop
    // is requested.
    bool waitForCommands() { return line_ ? line_->waitForCommands() : !control_.stop.requested(); }
    // True when the commands' frames so far reached the line within the bound.
    bool commandsSentWithin(std::chrono::milliseconds bound) { return !line_ || line_->commandsSentWithin(bound); }
    bool lineFailed() const { return line_ && line_->failed(); }

    CameraSet &cameras() { return *cameras_; }
    // A frame from outside the cameras goes on the line as a command of no
    // camera; it is shown once it is on the line.
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    void note(const std::string &text) override { display_.note(text); }

private:
    FrameSink &display_;
    LineControl control_;
    std::unique_ptr<PacedLine> line_;
    std::unique_ptr<CameraSet> cameras_;
    std::unique_ptr<RefreshTimer> timer_;
    bool finished_ = false;
    std::vector<int> lost_;
};
