// A CameraControl that records every call as a line of text
// ("move 1 300 0 0", "execute 1 102 5", "press 1 OK") and can wait for one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera_control.h"

class RecordingControl : public CameraControl {
public:
    explicit RecordingControl(std::vector<int> cameras) : cameras_(std::move(cameras)) {}

    std::vector<int> addresses() const override { return cameras_; }
    void move(int address, int32_t pan, int32_t tilt, int32_t zoom) override {
        record("move " + std::to_string(address) + " " + std::to_string(pan) + " " + std::to_string(tilt) + " " +
               std::to_string(zoom));
    }
    int32_t execute(int address, int32_t code, int32_t argument) override {
        record("execute " + std::to_string(address) + " " + std::to_string(code) + " " + std::to_string(argument));
        return 0;
    }
    void press(int address, const std::string &button) override {
        record("press " + std::to_string(address) + " " + button);
    }

    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // True once at least count calls were made, within timeout.
    bool waitForCalls(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, timeout, [&] { return calls_.size() >= count; });
    }

private:
    void record(std::string call) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }

    std::vector<int> cameras_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};
