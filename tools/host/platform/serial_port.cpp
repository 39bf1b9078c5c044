// The parts of a serial port that are the same on every system.
#include <cstdio>

#include "platform/serial_port.h"
#include "platform/stop_signal.h"

SerialPort::Clock::time_point SerialPort::closingDeadline() {
    if (!deadline_) deadline_ = Clock::now() + std::chrono::milliseconds(CLOSING_WAIT_MS);
    return *deadline_;
}

void SerialPort::beginClosing() {
    closing_ = true;
    closingDeadline();
}

void SerialPort::fail(const std::string &reason) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "kvhost: writing to %s failed: %s\n", name_.c_str(), reason.c_str());
    stop_signal::request();
}

std::string SerialPort::stuckReason(size_t done, size_t length) const {
    const std::string seconds = std::to_string(CLOSING_WAIT_MS / 1000) + " s";
    if (done == 0) return "the line took nothing for " + seconds;
    return "the line took only " + std::to_string(done) + " of a frame's " + std::to_string(length) + " bytes in " +
           seconds;
}
