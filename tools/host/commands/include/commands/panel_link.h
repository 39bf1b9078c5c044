// What joins the web panel to a running line: the panel drives the session's
// cameras (every call through the session's one lock), and every frame and
// note of the line goes to the pages as the terminal shows it.
#pragma once

#include <atomic>
#include <mutex>

#include "frames/frame_sink.h"
#include "module/capabilities.h"
#include "session/camera_set.h"
#include "web/camera_control.h"
#include "web/panel_facts.h"
#include "web/web_panel.h"

// Each call holds the gate (the suspend's), so that none sets a camera
// moving between its stop and a suspend.
class SessionCameras : public CameraControl {
public:
    SessionCameras(CameraSet &cameras, std::mutex &gate)
        : cameras_(cameras), gate_(gate), addresses_(cameras.addresses()) {}
    std::vector<int> addresses() const override { return addresses_; }
    ControlResult move(int address, int32_t pan, int32_t tilt, int32_t zoom) override {
        std::lock_guard<std::mutex> held(gate_);
        return resultOf(cameras_.move(address, pan, tilt, zoom));
    }
    // Both drop what the cameras have waiting, and their stops go first.
    void stop(int address, const std::string &cause) override { cameras_.stopNow({address}, cause); }
    void stopAll(const std::string &cause) override { cameras_.stopAll(cause); }
    ControlResult execute(int address, int32_t code, int32_t argument) override {
        std::lock_guard<std::mutex> held(gate_);
        return resultOf(cameras_.execute(address, code, argument));
    }
    ControlResult press(int address, const std::string &button) override {
        std::lock_guard<std::mutex> held(gate_);
        return resultOf(cameras_.press(address, button));
    }

private:
    static ControlResult resultOf(const CameraCall &call) { return {call.lineBusy, call.result, call.lineDown}; }
    CameraSet &cameras_;
    std::mutex &gate_;
    const std::vector<int> addresses_;  // the cameras of a session do not change
};

// Frames and notes for the pages of the panel attached; none while no panel
// is attached.
class PanelFeed : public FrameSink {
public:
    void attach(WebPanel *panel) { panel_.store(panel); }
    bool frame(const uint8_t *bytes, size_t length, const std::string &cause) override;
    void note(const std::string &text) override;

private:
    std::atomic<WebPanel *> panel_{nullptr};
};

// The capability text as the page is drawn from it: the buttons on their
// grid, the preset range and its two commands, the module's speed scale.
PanelFacts panelFactsFor(const Capabilities &capabilities);
