// The parts of a serial port that are the same on every system.
#include <algorithm>
#include <thread>

#include "platform/serial_port.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

namespace {

// A pty's listener that reads at all takes a frame well within this.
constexpr auto LISTENER_NOTICE_AFTER = std::chrono::seconds(1);

}  // namespace

SerialPort::Clock::time_point SerialPort::closingDeadline() {
    return std::min(closingWait_.deadline(), stop_signal::endBy());
}

void SerialPort::setClosingWait(std::chrono::milliseconds wait) { closingWait_.set(wait); }

void SerialPort::beginClosing() {
    closing_ = true;
    closingDeadline();
}

void SerialPort::fail(const std::string &reason) {
    std::lock_guard<std::mutex> guard(failureLock_);
    if (failed_) return;
    failure_ = reason;
    failed_ = true;
}

std::string SerialPort::failure() const {
    std::lock_guard<std::mutex> guard(failureLock_);
    return failure_;
}

bool SerialPort::waitUntilSent(size_t keep) {
    // On a working line the bytes beyond keep leave within a frame time, so
    // the queue is looked at often at first and seldom once the line stands.
    constexpr auto QUICK_POLL = std::chrono::milliseconds(2), SLOW_POLL = std::chrono::milliseconds(20);
    constexpr auto QUICK_SPELL = std::chrono::milliseconds(50);
    const Clock::time_point started = Clock::now();
    lastQueued_.reset();
    while (!failed_) {
        std::string problem;
        std::optional<size_t> queued = queuedBytes(problem);
        // A line that cannot say what it holds may hold all of it.
        if (!queued) {
            fail(problem);
            return false;
        }
        if (*queued <= keep) return true;
        watchForListener(*queued);
        if ((closing_ || stop_signal::requested()) && Clock::now() >= closingDeadline()) {
            fail(std::to_string(*queued) + " bytes written were still waiting to go out after " + closingWait_.text());
            return false;
        }
        std::this_thread::sleep_for(Clock::now() - started < QUICK_SPELL ? QUICK_POLL : SLOW_POLL);
    }
    return false;
}

void SerialPort::watchForListener(size_t queued) {
    if (!awaitsListener_ || listenerNoticed_) return;
    const Clock::time_point now = Clock::now();
    if (lastQueued_ != queued) {
        lastQueued_ = queued;
        queueStillSince_ = now;
        return;
    }
    if (now - queueStillSince_ < LISTENER_NOTICE_AFTER) return;
    listenerNoticed_ = true;
    writeStandardError("kvhost: waiting for a listener on " + name_ + "\n");
}

std::string SerialPort::stuckReason(size_t done, size_t length) const {
    const std::string seconds = closingWait_.text();
    if (done == 0) return "the line took nothing for " + seconds;
    return "the line took only " + std::to_string(done) + " of a frame's " + std::to_string(length) + " bytes in " +
           seconds;
}
