// A stand-in control that keeps every call's text and can wait for them.
// While held, each call waits inside the control (as on a full line) until
// released; it also notes how many calls were ever inside at once. While
// busy, each command and press answers that the line is busy; while the
// line is down, every call answers so.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "call_text_control.h"

class RecordingControl : public CallTextControl {
public:
    using CallTextControl::CallTextControl;

    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // True once at least count calls were made, within timeout.
    bool waitForCalls(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, timeout, [&] { return calls_.size() >= count; });
    }
    void hold() {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void setLineBusy(bool busy) {
        std::lock_guard<std::mutex> guard(lock_);
        lineBusy_ = busy;
    }
    // A serial device server's link that is down: every call is refused.
    void setLineDown(bool down) {
        std::lock_guard<std::mutex> guard(lock_);
        lineDown_ = down;
    }
    // A line among the calls that is no call, such as a notice.
    void note(const std::string &text) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            calls_.push_back(text);
        }
        changed_.notify_all();
    }
    size_t mostAtOnce() const {
        std::lock_guard<std::mutex> guard(lock_);
        return mostAtOnce_;
    }

protected:
    ControlResult called(const std::string &call) override {
        std::unique_lock<std::mutex> guard(lock_);
        ++inside_;
        mostAtOnce_ = std::max(mostAtOnce_, inside_);
        calls_.push_back(call);
        changed_.notify_all();
        changed_.wait(guard, [&] { return !held_; });
        --inside_;
        return {lineBusy_, 0, lineDown_};
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool held_ = false;
    bool lineBusy_ = false;
    bool lineDown_ = false;
    size_t inside_ = 0;
    size_t mostAtOnce_ = 0;
};
