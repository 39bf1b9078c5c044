#include "session/paced_line.h"

#include <cstdlib>
#include <utility>

#include "common/shown_bytes.h"
#include "common/text_number.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

namespace {

// A stop request comes from a signal handler, which cannot wake a condition
// variable: the waits for the line look for it this often.
constexpr auto STOP_POLL = std::chrono::milliseconds(10);

constexpr char CLOSING_WAIT_VARIABLE[] = "KVHOST_CLOSING_WAIT_MS";
constexpr long long LONGEST_CLOSING_WAIT_MS = 60000;

ClosingWait readClosingWait() {
    ClosingWait wait;
    const char *text = std::getenv(CLOSING_WAIT_VARIABLE);
    long long ms = 0;
    if (text == nullptr) return wait;
    if (!parseInteger(text, 1, LONGEST_CLOSING_WAIT_MS, ms)) {
        wait.problem = std::string(CLOSING_WAIT_VARIABLE) + " must be a number of milliseconds from 1 to " +
                       std::to_string(LONGEST_CLOSING_WAIT_MS) + ", not '" + shownBytes(text) + "'";
        return wait;
    }
    wait.wait = std::chrono::milliseconds(ms);
    return wait;
}

}  // namespace

const ClosingWait &closingWait() {
    static const ClosingWait wait = readClosingWait();
    return wait;
}

PacedLine::PacedLine(std::unique_ptr<SerialPort> port, const LineSettings &settings,
                     std::chrono::milliseconds refreshInterval, FrameSink &display)
    : port_(std::move(port)),
      display_(display),
      schedule_(settings, refreshInterval, [] { return Clock::now(); }),
      writer_(&PacedLine::run, this) {
    if (port_) port_->setClosingWait(closingWait().wait);
}

PacedLine::~PacedLine() { finish(); }

bool PacedLine::push(LineFrame frame) {
    std::vector<std::string> notices;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (quit_ || failed()) return false;
        // Once the run is ending a refresh is stale; a command still goes.
        if (frame.refresh && (closing_ || stop_signal::requested())) return false;
        if (!schedule_.push(std::move(frame))) return false;
        notices = takeNotices();
    }
    work_.notify_one();
    tell(notices);
    return true;
}

bool PacedLine::roomForAction(int address) const {
    std::lock_guard<std::mutex> guard(lock_);
    return schedule_.roomForAction(address);
}

size_t PacedLine::clearForStop(const std::vector<int> &addresses) {
    size_t dropped = 0;
    std::vector<std::string> notices;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped = schedule_.clearForStop(addresses);
        notices = takeNotices();
    }
    done_.notify_all();
    tell(notices);
    return dropped;
}

bool PacedLine::waitForCommands() {
    std::unique_lock<std::mutex> guard(lock_);
    while (schedule_.commandsPending() && !stop_signal::requested()) done_.wait_for(guard, STOP_POLL);
    return !stop_signal::requested();
}

bool PacedLine::commandsSentWithin(std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> guard(lock_);
    while (schedule_.commandsPending() && !stop_signal::requested() && Clock::now() < deadline)
        done_.wait_for(guard, std::min(STOP_POLL, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - Clock::now() + std::chrono::milliseconds(1))));
    return !schedule_.commandsPending();
}

void PacedLine::beginClosing() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closing_) return;
        schedule_.beginClosing();
        closing_ = true;
        closingDeadline_ = Clock::now() + closingWait().wait;
    }
    if (port_) port_->beginClosing();
    work_.notify_one();
    done_.notify_all();
}

PacedLine::ClosingReport PacedLine::finish() {
    beginClosing();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (finished_) return report_;
        finished_ = true;
        quit_ = true;
    }
    work_.notify_one();
    if (writer_.joinable()) writer_.join();
    report_.drained = !port_ || port_->drain();
    std::lock_guard<std::mutex> guard(lock_);
    report_.leftMoving = schedule_.camerasLeftMoving();
    report_.stoppedWhileClosing = schedule_.camerasStoppedWhileClosing();
    return report_;
}

std::string PacedLine::loadNotice() const {
    std::lock_guard<std::mutex> guard(lock_);
    return loadNotice_;
}

void PacedLine::run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (true) {
        if (givingUp()) schedule_.dropAll();
        // Once the end's own stops are in, a camera the line left moving gets
        // its last stop again (the module counts it at rest).
        if (schedule_.empty() && quit_ && !givingUp() && schedule_.queueMissingStops() > 0) continue;
        if (schedule_.empty()) {
            done_.notify_all();
            if (quit_) return;
            work_.wait(guard);
            continue;
        }
        const Clock::time_point sendAt = *schedule_.nextSendAt();
        if (Clock::now() < sendAt) {
            work_.wait_until(guard, sendAt);
            continue;
        }
        std::optional<LineFrame> frame = schedule_.takeDue();
        std::vector<std::string> notices = takeNotices();
        guard.unlock();
        tell(notices);
        const bool sent = frame && send(*frame);
        guard.lock();
        if (frame) schedule_.sendEnded(sent);
        done_.notify_all();
    }
}

// The frame is shown only once the line has taken it: written whole, and the
// frames before it gone from the system's queue.
bool PacedLine::send(const LineFrame &frame) {
    const uint8_t *bytes = frame.bytes.data();
    const size_t length = frame.bytes.size();
    if (port_ && !(port_->write(bytes, length) && port_->waitUntilSent(length))) return false;
    display_.frame(bytes, length, frame.cause);
    return true;
}

bool PacedLine::givingUp() const { return failed() || (closing_ && Clock::now() >= closingDeadline_); }

std::vector<std::string> PacedLine::takeNotices() {
    std::vector<std::string> notices = schedule_.takeNotices();
    if (!notices.empty()) loadNotice_ = schedule_.loadNotice();
    return notices;
}

void PacedLine::tell(const std::vector<std::string> &notices) {
    for (const std::string &notice : notices) {
        writeStandardError("kvhost: " + notice + "\n");
        display_.note(notice);
    }
}
