#include "session/line_session.h"

#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

namespace {

std::string cameraList(const std::vector<int> &addresses) {
    std::string text = addresses.size() == 1 ? "camera " : "cameras ";
    for (size_t i = 0; i < addresses.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(addresses[i]);
    return text;
}

}  // namespace

bool HostLine::start(const ToolContext &context, std::string &error, std::FILE *announce) {
    const CommandLine &commandLine = context.commandLine;
    const Capabilities &capabilities = context.capabilities;
    if (!commandLine.port.empty()) line_ = SerialLine::openPort(commandLine.port, capabilities.line, error);
    if (commandLine.pty) line_ = SerialLine::openPty(capabilities.line, error);
    if ((!commandLine.port.empty() || commandLine.pty) && !line_) return false;
    if (commandLine.pty) {
        std::fprintf(announce, "pty: %s\n", line_->name().c_str());
        std::fflush(announce);
    }
    session_ = std::make_unique<HostSession>(context.module->api, *this);
    if (!session_->open(context.setups, error)) return false;
    timer_ = std::make_unique<RefreshTimer>(*session_, capabilities.timerIntervalMs);
    return true;
}

bool HostLine::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    if (line_ && !line_->write(bytes, length)) return false;
    display_.frame(bytes, length, cause);
    return true;
}

void HostLine::finish() {
    if (finished_) return;
    finished_ = true;
    if (timer_) timer_->stop();
    timer_.reset();
    if (line_) line_->beginClosing();
    if (session_) {
        HostSession::StopReport report = session_->stopAll();
        bool drained = !line_ || line_->drain();
        std::vector<int> lost = drained ? report.lost : report.stopped;
        if (!lost.empty()) {
            stopLost_ = true;
            std::fprintf(stderr, "kvhost: %s may still be moving: the stop did not reach %s\n",
                         cameraList(lost).c_str(), lineName().c_str());
        }
    }
    session_.reset();
}

int HostLine::exitStatus(int status) const {
    if ((line_ && line_->failed()) || standardOutputFailed() || stopLost_) return 1;
    if (stop_signal::interrupted()) return 130;
    return status;
}
