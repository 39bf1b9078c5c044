#include "session/line_session.h"

#include <algorithm>

#include "common/exit_codes.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

namespace {

std::string cameraList(const std::vector<int> &addresses) {
    std::string text = addresses.size() == 1 ? "camera " : "cameras ";
    for (size_t i = 0; i < addresses.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(addresses[i]);
    return text;
}

}  // namespace

bool LineSession::start(const KvdllApi &api, const LineSetup &setup, std::string &error, std::FILE *announce) {
    std::unique_ptr<SerialPort> port;
    if (!setup.port.empty()) port = SerialPort::open(setup.port, setup.settings, PortUse::Write, error);
    if (setup.pty) port = SerialPort::openPty(setup.settings, error);
    if ((!setup.port.empty() || setup.pty) && !port) return false;
    if (setup.pty) {
        std::fprintf(announce, "pty: %s\n", port->name().c_str());
        std::fflush(announce);
    }
    line_ = std::make_unique<PacedLine>(std::move(port), setup.settings,
                                        std::chrono::milliseconds(setup.refreshIntervalMs), display_);
    cameras_ = std::make_unique<CameraSet>(api, [this](LineFrame frame) { return line_->push(std::move(frame)); });
    if (!cameras_->open(setup.cameras, error)) return false;
    timer_ = std::make_unique<RefreshTimer>(*cameras_, setup.refreshIntervalMs);
    return true;
}

bool LineSession::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    return line_ && line_->push(LineFrame{-1, false, std::vector<uint8_t>(bytes, bytes + length), cause});
}

void LineSession::finish() {
    if (finished_) return;
    finished_ = true;
    if (timer_) timer_->stop();
    timer_.reset();
    if (!line_) return;
    line_->beginClosing();
    std::vector<int> stopped;
    if (cameras_) stopped = cameras_->stopAll();
    PacedLine::ClosingReport closing = line_->finish();
    if (cameras_) {
        std::vector<int> lost;
        for (int address : stopped)
            if (!closing.drained ||
                std::find(closing.unsent.begin(), closing.unsent.end(), address) != closing.unsent.end())
                lost.push_back(address);
        if (!lost.empty()) {
            stopLost_ = true;
            std::fprintf(stderr, "kvhost: %s may still be moving: the stop did not reach %s\n",
                         cameraList(lost).c_str(), lineName().c_str());
        }
    }
    cameras_.reset();
}

int LineSession::exitStatus(int status) const {
    if ((line_ && line_->failed()) || standardOutputFailed() || stopLost_) return EXIT_FAILED;
    if (stop_signal::interrupted()) return EXIT_INTERRUPTED;
    return status;
}
