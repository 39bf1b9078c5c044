// A stand-in CameraControl that turns every call into one line of text
// ("move 1 300 0 0", "stop 1 (why)", "stop all (why)", "execute 1 102 5",
// "press 1 OK") and hands it on.
#pragma once

#include <string>
#include <vector>

#include "web/camera_control.h"

class CallTextControl : public CameraControl {
public:
    explicit CallTextControl(std::vector<int> cameras) : cameras_(std::move(cameras)) {}

    std::vector<int> addresses() const override { return cameras_; }
    ControlResult move(int address, int32_t pan, int32_t tilt, int32_t zoom) override {
        return called("move " + std::to_string(address) + " " + std::to_string(pan) + " " + std::to_string(tilt) + " " +
                      std::to_string(zoom));
    }
    void stop(int address, const std::string &cause) override {
        called("stop " + std::to_string(address) + " (" + cause + ")");
    }
    void stopAll(const std::string &cause) override { called("stop all (" + cause + ")"); }
    ControlResult execute(int address, int32_t code, int32_t argument) override {
        return called("execute " + std::to_string(address) + " " + std::to_string(code) + " " +
                      std::to_string(argument));
    }
    ControlResult press(int address, const std::string &button) override {
        return called("press " + std::to_string(address) + " " + button);
    }

protected:
    // What the call answers.
    virtual ControlResult called(const std::string &call) = 0;

private:
    std::vector<int> cameras_;
};
