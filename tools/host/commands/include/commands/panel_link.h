// What joins the web panel to a running line: the panel drives the session's
// cameras (every call through the session's one lock), and every frame and
// note of the line goes to the pages as the terminal shows it.
#pragma once

#include <atomic>

#include "frames/frame_sink.h"
#include "module/capabilities.h"
#include "session/camera_set.h"
#include "web/camera_control.h"
#include "web/panel_facts.h"
#include "web/web_panel.h"

class SessionCameras : public CameraControl {
public:
    explicit SessionCameras(CameraSet &cameras) : cameras_(cameras), addresses_(cameras.addresses()) {}
    std::vector<int> addresses() const override { return addresses_; }
    ControlResult move(int address, int32_t pan, int32_t tilt, int32_t zoom) override {
        return resultOf(cameras_.move(address, pan, tilt, zoom));
    }
    ControlResult execute(int address, int32_t code, int32_t argument) override {
        return resultOf(cameras_.execute(address, code, argument));
    }
    ControlResult press(int address, const std::string &button) override {
        return resultOf(cameras_.press(address, button));
    }

private:
    static ControlResult resultOf(const CameraCall &call) { return {call.lineBusy, call.result, call.lineDown}; }
    CameraSet &cameras_;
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
