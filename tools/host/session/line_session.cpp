#include "session/line_session.h"

#include <algorithm>

#include "common/exit_codes.h"
#include "common/port_address.h"
#include "common/text_list.h"
#include "platform/network_line.h"
#include "platform/serial_port.h"
#include "platform/standard_streams.h"

bool LineSession::start(const KvdllApi &api, const LineSetup &setup, std::string &error, Announce announce) {
    PortAddress address;
    if (parsePortAddress(setup.port, address, error) && address.network()) {
        std::unique_ptr<NetworkLine> line =
            NetworkLine::open(address, setup.settings, PortUse::Write, setup.reconnect, error);
        return line && start(api, setup, std::move(line), error);
    }
    std::unique_ptr<SerialPort> port;
    if (!setup.port.empty()) port = SerialPort::open(setup.port, setup.settings, PortUse::Write, error);
    if (setup.pty) port = SerialPort::openPty(setup.settings, PortUse::Write, error);
    if ((!setup.port.empty() || setup.pty) && !port) return false;
    if (setup.pty) {
        const std::string text = "pty: " + port->name() + "\n";
        if (announce == Announce::OnStandardError) writeStandardError(text);
        else writeStandardOutput(text);
    }
    return start(api, setup, std::move(port), error);
}

bool LineSession::start(const KvdllApi &api, const LineSetup &setup, std::unique_ptr<LinePort> port,
                        std::string &error) {
    line_ = std::make_unique<PacedLine>(std::move(port), setup.settings,
                                        std::chrono::milliseconds(setup.refreshIntervalMs), display_, control_);
    cameras_ = std::make_unique<CameraSet>(api, *line_);
    if (!cameras_->open(setup.cameras, error)) return false;
    line_->onLinkBack([this] { cameras_->stopAll("stop after reconnect"); });
    // The timer keeps real time even where the line's clock is a test's: a
    // fake clock jumps when waited on, and two waiters would jump it for each
    // other.
    timer_ = std::make_unique<RefreshTimer>([this] { cameras_->refreshAll(); },
                                            std::chrono::milliseconds(setup.refreshIntervalMs), steadyWaitClock());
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
    // A run that ends by itself lets its last commands reach the line (within
    // the closing wait) before the stops, which would replace them.
    if (!control_.stop.requested()) line_->waitForCommands();
    if (cameras_) cameras_->stopAll("stop on exit");
    PacedLine::ClosingReport closing = line_->finish();
    cameras_.reset();
    // What the line carried decides: a camera whose last frame on it set it
    // moving may still move, and so may one stopped at the end, or whose stop
    // was the last the port took, when the port could not let it out.
    std::vector<int> lost = closing.leftMoving;
    if (!closing.drained)
        lost.insert(lost.end(), closing.stoppedWhileClosing.begin(), closing.stoppedWhileClosing.end());
    if (closing.stopInDoubt) lost.push_back(*closing.stopInDoubt);
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    if (lost.empty()) return;
    lost_ = lost;
    writeStandardErrorFirst("kvhost: " + cameraList(lost) + " may still be moving: the stop did not reach " +
                            lineName() + (line_->down() ? ", whose link is down" : "") + "\n");
}

int LineSession::exitStatus(int status) const {
    return standardOutputFailed() ? EXIT_FAILED : exitStatusWithoutOutput(status);
}

int LineSession::exitStatusWithoutOutput(int status) const {
    if ((line_ && (line_->failed() || line_->down())) || !lost_.empty()) return EXIT_FAILED;
    if (control_.stop.interrupted()) return EXIT_INTERRUPTED;
    return status;
}
