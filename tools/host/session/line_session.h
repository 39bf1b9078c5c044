// Everything a running host holds for one line: where frames go (the port or
// pty when asked, then the log on standard output or a screen), the cameras
// and the refresh timer; and the orderly end: stop the timer, stop moving
// cameras, let the line drain, release the instances.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "module/camera_parameters.h"
#include "module/capabilities.h"
#include "module/kvdll_api.h"
#include "platform/serial_port.h"
#include "session/camera_set.h"
#include "session/refresh_timer.h"

// What the line is and what is on it.
struct LineSetup {
    std::string port;  // a serial port to write to, or empty
    bool pty = false;  // a new pseudo-terminal to write to
    LineSettings settings;
    int refreshIntervalMs = 0;
    std::vector<CameraSetup> cameras;
};

class LineSession : public FrameSink {
public:
    explicit LineSession(FrameSink &display) : display_(display) {}
    ~LineSession() override { finish(); }

    // Opens the line and creates the cameras; prints the pty's name on
    // announce (standard output by default) before anything is sent.
    bool start(const KvdllApi &api, const LineSetup &setup, std::string &error, std::FILE *announce = stdout);
    // Idempotent. A camera whose stop may not have reached the line is named
    // on standard error.
    void finish();
    // The exit code once finished: EXIT_FAILED when the line, standard
    // output or a final stop failed, else EXIT_INTERRUPTED when the user or
    // the system stopped the run, else the given status.
    int exitStatus(int status) const;
    std::string lineName() const { return port_ ? port_->name() : std::string(); }
    bool lineFailed() const { return port_ && port_->failed(); }

    CameraSet &cameras() { return *cameras_; }
    // A frame is shown once it is on the line; one that is not was not sent.
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    void note(const std::string &text) override { display_.note(text); }

private:
    FrameSink &display_;
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<CameraSet> cameras_;
    std::unique_ptr<RefreshTimer> timer_;
    bool finished_ = false;
    bool stopLost_ = false;
};
