// A stand-in control that keeps every call's text and can wait for them.
#pragma once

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

  protected:
    void called(const std::string &call) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            calls_.push_back(call);
        }
        changed_.notify_all();
    }

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};
