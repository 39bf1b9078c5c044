/*
 * Sets up one line from the camera setups through to the refresh timer, and takes it down again.
 * start checks the setups before it opens a port, and on failure leaves what it has built for
 * finish to release.
 */
#include "host_line.h"

bool HostLine::start(const ToolContext &context, std::string &error, std::FILE *announce) {
    const CommandLine &commandLine = context.commandLine;
    const Capabilities &capabilities = context.capabilities;
    std::vector<CameraSetup> setups;
    if (!buildCameraSetups(capabilities, commandLine.addresses, commandLine.parameters, setups, error)) return false;
    if (!commandLine.port.empty()) line_ = SerialLine::openPort(commandLine.port, capabilities.line, error);
    if (commandLine.pty) line_ = SerialLine::openPty(capabilities.line, error);
    if ((!commandLine.port.empty() || commandLine.pty) && !line_) return false;
    if (commandLine.pty) {
        std::fprintf(announce, "pty: %s\n", line_->name().c_str());
        std::fflush(announce);
    }
    fanout_.add(display_);
    if (line_) fanout_.add(*line_);
    session_ = std::make_unique<HostSession>(context.module->api, fanout_);
    if (!session_->open(setups, error)) return false;
    timer_ = std::make_unique<RefreshTimer>(*session_, capabilities.timerIntervalMs);
    return true;
}

void HostLine::finish() {
    // The timer uses the session, so it ends first; the line stays open until the stop frames have
    // drained. The null checks allow for a start that failed midway and for the destructor's
    // second call.
    if (timer_) timer_->stop();
    timer_.reset();
    if (session_) session_->stopAll();
    if (line_) line_->drain(5000);
    session_.reset();
    line_.reset();
}
