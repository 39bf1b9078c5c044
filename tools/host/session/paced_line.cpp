/*
 * Sends frames to one port from a single writer thread, at the pace its LineSchedule sets. Callers
 * change the schedule under lock_; work_ wakes the writer, and done_ wakes those who wait for
 * commands to be sent or dropped. The writer takes a frame under the lock but writes and displays
 * it unlocked, so others can push meanwhile. The end has a fixed order: beginClosing sets the
 * deadline, finish lets the writer empty the queue and joins it, and only then is the port drained
 * and the report made.
 */
#include "session/paced_line.h"

#include <algorithm>
#include <utility>

#include "platform/standard_streams.h"

namespace {

// A stop request may come from a signal handler, which cannot wake a
// condition variable: the waits for the line look for it this often.
constexpr auto STOP_POLL = std::chrono::milliseconds(10);
// A port that reconnects by itself is looked at this often while idle.
constexpr auto LINK_POLL = std::chrono::milliseconds(20);

}  // namespace

PacedLine::PacedLine(std::unique_ptr<LinePort> port, const LineSettings &settings,
                     std::chrono::milliseconds refreshInterval, FrameSink &display, const LineControl &control)
    : port_(std::move(port)),
      display_(display),
      clock_(control.clock),
      stop_(control.stop),
      closingWait_(control.closingWait),
      schedule_(settings, refreshInterval, [this] { return clock_.now(); }) {
    if (port_) port_->setClosingWait(closingWait_);
    // Started last, because run uses the other members at once.
    writer_ = std::thread(&PacedLine::run, this);
}

PacedLine::~PacedLine() { finish(); }

bool PacedLine::push(LineFrame frame) {
    std::vector<std::string> notices;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (quit_ || failed() || linkDown()) return false;
        // Once the run is ending a refresh is stale; a command still goes.
        if (frame.refresh && (closing_ || stop_.requested())) return false;
        if (!schedule_.push(std::move(frame))) return false;
        // Taken under the lock but told after it: tell writes output and calls the display, which
        // must neither hold up the writer nor find lock_ held if it calls back.
        notices = schedule_.takeNotices();
    }
    work_.notify_one();
    tell(notices);
    return true;
}

void PacedLine::onLinkBack(std::function<void()> stopCameras) {
    std::lock_guard<std::mutex> guard(lock_);
    stopCameras_ = std::move(stopCameras);
}

// The answer can be out of date by the time it is used; push checks again under its own lock and
// may still refuse.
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
        notices = schedule_.takeNotices();
    }
    // The dropped frames may have been the last commands that somebody was waiting for.
    done_.notify_all();
    tell(notices);
    return dropped;
}

// Has no time limit of its own. It ends when the commands are sent, when the writer drops them, or
// on a stop request, which makes the result false even if nothing is left.
bool PacedLine::waitForCommands() {
    std::unique_lock<std::mutex> guard(lock_);
    while (schedule_.commandsPending() && !stop_.requested()) done_.wait_for(guard, STOP_POLL);
    return !stop_.requested();
}

bool PacedLine::commandsSentWithin(std::chrono::milliseconds bound) {
    const TimePoint deadline = clock_.now() + bound;
    std::unique_lock<std::mutex> guard(lock_);
    // Waits in steps no longer than STOP_POLL, the last one cut to the deadline: a bound of 25 ms
    // is waited as 10, 10 and 5. The result tells whether the commands are gone, also after a stop
    // request.
    while (schedule_.commandsPending() && !stop_.requested() && clock_.now() < deadline)
        clock_.waitUntil(done_, guard, std::min(deadline, clock_.now() + STOP_POLL));
    return !schedule_.commandsPending();
}

void PacedLine::beginClosing() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The first call fixes the deadline; later ones, such as the one from finish, must not
        // extend it.
        if (closing_) return;
        schedule_.beginClosing();
        closing_ = true;
        closingDeadline_ = clock_.now() + closingWait_;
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
    // Joined before the drain, so that no frame is written after it and the schedule's record is
    // final when the report is read.
    if (writer_.joinable()) writer_.join();
    report_.drained = !port_ || port_->drain();
    endedDown_ = linkDown();
    if (failed()) tellFailure();
    std::lock_guard<std::mutex> guard(lock_);
    report_.leftMoving = schedule_.camerasLeftMoving();
    report_.stoppedWhileClosing = schedule_.camerasStoppedWhileClosing();
    if (!report_.drained) report_.stopInDoubt = stopInDoubt_;
    return report_;
}

std::string PacedLine::loadNotice() const {
    std::lock_guard<std::mutex> guard(lock_);
    return schedule_.loadNotice();
}

// Each wait is followed by a fresh pass that checks everything again, so early wakes do no harm.
void PacedLine::run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (true) {
        if (watchLink(guard)) continue;
        // Repeated on each pass, so commands pushed after the line was given up are dropped too.
        if (givingUp()) schedule_.dropAll();
        // Once the end's own stops are in, a camera the line left moving gets
        // its last stop again (the module counts it at rest).
        if (schedule_.empty() && quit_ && !givingUp() && schedule_.queueMissingStops() > 0) continue;
        if (schedule_.empty()) {
            done_.notify_all();
            // Leaves only with an empty queue: commands accepted before the end are sent, or
            // dropped on giving up.
            if (quit_) return;
            if (port_ && port_->changesWhileIdle()) clock_.waitUntil(work_, guard, clock_.now() + LINK_POLL);
            else work_.wait(guard);
            continue;
        }
        const TimePoint sendAt = *schedule_.nextSendAt();
        if (clock_.now() < sendAt) {
            // No frame is chosen until one is due, so a stop pushed during this wait can still
            // overtake what was waiting.
            clock_.waitUntil(work_, guard, sendAt);
            continue;
        }
        std::optional<LineFrame> frame = schedule_.takeDue();
        std::vector<std::string> notices = schedule_.takeNotices();
        guard.unlock();
        tell(notices);
        const bool sent = frame && send(*frame);
        if (!sent && failed()) tellFailure();
        guard.lock();
        // Taking a frame lets out every byte before it, not its own.
        if (sent) stopInDoubt_ = schedule_.inFlightStop();
        // Must come after inFlightStop above, as it clears the frame in flight.
        if (frame) schedule_.sendEnded(sent);
        done_.notify_all();
    }
}

// The frame is shown only once the line has taken it: written whole, and the
// frames before it gone from the system's queue.
bool PacedLine::send(const LineFrame &frame) {
    const uint8_t *bytes = frame.bytes.data();
    const size_t length = frame.bytes.size();
    // Without a port a frame counts as sent and is only displayed.
    if (port_ && !(port_->write(bytes, length) && port_->waitUntilSent(length))) return false;
    display_.frame(bytes, length, frame.cause);
    return true;
}

// Expects the lock held and returns with it held. True means that it waited or let go of the lock
// to stop the cameras, so run must look at everything afresh.
bool PacedLine::watchLink(std::unique_lock<std::mutex> &guard) {
    if (!port_ || !port_->changesWhileIdle()) return false;
    if (port_->failed()) {
        guard.unlock();
        tellFailure();
        guard.lock();
        return false;
    }
    if (port_->state() == PortState::Reconnecting) {
        // Commands given before the break are dropped, so that they do not move cameras late when
        // the link returns.
        schedule_.dropAll();
        done_.notify_all();
        if (!linkWasDown_) {
            linkWasDown_ = true;
            const std::string notice = "line down: " + port_->name() + " (" + port_->failure() +
                                       "); reconnecting, commands are refused until it is back";
            guard.unlock();
            tell({notice});
            guard.lock();
        }
        // The end waits for the link within its closing wait, then gives up.
        if (quit_ && givingUp()) return false;
        clock_.waitUntil(work_, guard, clock_.now() + LINK_POLL);
        return true;
    }
    if (!linkWasDown_ || port_->state() != PortState::Up) return false;
    linkWasDown_ = false;
    // Copied under the lock, since onLinkBack may replace it; called without the lock, since
    // frames it pushes to this line need lock_.
    const std::function<void()> stopCameras = stopCameras_;
    guard.unlock();
    tell({"line up again: " + port_->name() + " reconnected; the cameras that may be moving are stopped first"});
    if (stopCameras) stopCameras();
    guard.lock();
    // Runs after the callback's stops are queued, so only axes with nothing pending get their old
    // stop again.
    schedule_.queueMissingStops();
    return true;
}

bool PacedLine::givingUp() const {
    // The earlier end counts: with a closing deadline 5 s away and the stop's own end 3 s away,
    // the line is given up after 3 s.
    return failed() || (closing_ && clock_.now() >= std::min(closingDeadline_, stop_.endBy()));
}

void PacedLine::tell(const std::vector<std::string> &notices) {
    for (const std::string &notice : notices) {
        writeStandardError("kvhost: " + notice + "\n");
        display_.note(notice);
    }
}

// Once, from whichever thread saw it first; the run ends.
void PacedLine::tellFailure() {
    // exchange returns the old value, so just one thread gets past this line even if two see the
    // failure together.
    if (failureTold_.exchange(true)) return;
    writeStandardError("kvhost: writing to " + port_->name() + " failed: " + port_->failure() + "\n");
    stop_.request();
}
