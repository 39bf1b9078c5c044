#include "session/line_session.h"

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
    if (!setup.port.empty()) port_ = SerialPort::open(setup.port, setup.settings, PortUse::Write, error);
    if (setup.pty) port_ = SerialPort::openPty(setup.settings, error);
    if ((!setup.port.empty() || setup.pty) && !port_) return false;
    if (setup.pty) {
        std::fprintf(announce, "pty: %s\n", port_->name().c_str());
        std::fflush(announce);
    }
    cameras_ = std::make_unique<CameraSet>(api, *this);
    if (!cameras_->open(setup.cameras, error)) return false;
    timer_ = std::make_unique<RefreshTimer>(*cameras_, setup.refreshIntervalMs);
    return true;
}

bool LineSession::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    if (port_ && !port_->write(bytes, length)) return false;
    display_.frame(bytes, length, cause);
    return true;
}

void LineSession::finish() {
    if (finished_) return;
    finished_ = true;
    if (timer_) timer_->stop();
    timer_.reset();
    if (port_) port_->beginClosing();
    if (cameras_) {
        CameraSet::StopReport report = cameras_->stopAll();
        bool drained = !port_ || port_->drain();
        std::vector<int> lost = drained ? report.lost : report.stopped;
        if (!lost.empty()) {
            stopLost_ = true;
            std::fprintf(stderr, "kvhost: %s may still be moving: the stop did not reach %s\n",
                         cameraList(lost).c_str(), lineName().c_str());
        }
    }
    cameras_.reset();
}

int LineSession::exitStatus(int status) const {
    if ((port_ && port_->failed()) || standardOutputFailed() || stopLost_) return EXIT_FAILED;
    if (stop_signal::interrupted()) return EXIT_INTERRUPTED;
    return status;
}
