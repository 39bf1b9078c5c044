// The line as the tool drives it: the cameras' frames go into the line's own
// queue (LineSchedule), and one writer thread hands them to the port at the
// line's pace, keeping no more than about one frame in the system's queue.
// A frame is shown on the display once it is on the line, so the log's time
// stamp is when the line took it, not when the module made it.
//
// Frames are pushed from whichever thread called the module (script, keys,
// timer, panel, the end of the run); the writer never waits for those
// threads. A port that fails fails the line: nothing it did not take is
// shown, every later frame is dropped, the failure goes to standard error
// and the run is asked to stop. Once a stop is requested no more refreshes
// are taken, but every command still is: what the line carried decides the
// end, so a stop asked for just before it is never lost. Time and the stop
// request come from the line's control, so that the end runs on fakes too.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_sink.h"
#include "platform/line_port.h"
#include "session/frame_queue.h"
#include "session/line_control.h"
#include "session/line_schedule.h"

class PacedLine : public FrameQueue {
public:
    // Without a port, frames go to the display alone, at the same pace.
    PacedLine(std::unique_ptr<LinePort> port, const LineSettings &settings, std::chrono::milliseconds refreshInterval,
              FrameSink &display, const LineControl &control);
    ~PacedLine();  // finishes
    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    // Queues the frame and returns. A load notice that follows ("line full:
    // ...") goes to standard error and to the display's note(). False when
    // the line takes no more frames (failed or finished), for a refresh once
    // the run is ending, and for an action the camera has no room for.
    bool push(LineFrame frame) override;
    bool roomForAction(int address) const override;
    // The notice of what was dropped goes out as push's notices do.
    size_t clearForStop(const std::vector<int> &addresses) override;
    bool lineDown() const override { return linkDown(); }
    // Called on the writer's thread once a link that went down is back,
    // before anything else is sent: the cameras are to stop (the module
    // counts them at rest), and the stops of every camera the line's record
    // says may be moving follow.
    void onLinkBack(std::function<void()> stopCameras);
    // Until every command frame pushed so far is on the line or dropped, so
    // that a script goes no faster than its line; false once a stop is
    // requested.
    bool waitForCommands();
    // The same within a bound: true when every command frame pushed so far
    // is on the line or dropped before the bound or a stop request.
    bool commandsSentWithin(std::chrono::milliseconds bound);

    // The end of a run: the timer has stopped, so the refreshes waiting are
    // dropped; the commands waiting, and what is pushed from here on, are
    // sent within the closing wait (stops first), stop request or not.
    void beginClosing();
    struct ClosingReport {
        std::vector<int> leftMoving;           // cameras whose last frame on the line set them moving
        std::vector<int> stoppedWhileClosing;  // cameras stopped by a frame carried after beginClosing
        bool drained = true;                   // the port let everything out
        // Unless drained: the camera whose stop was the last frame the port
        // took, which may have been still in the port when it gave up.
        std::optional<int> stopInDoubt;
    };
    // Sends each camera the line left moving its last stop again, waits,
    // within the closing wait, until the queue is empty, ends the writer and
    // lets the port drain. Idempotent.
    ClosingReport finish();

    std::string name() const { return port_ ? port_->name() : std::string(); }
    bool failed() const { return port_ && port_->failed(); }
    // The link was down when the run ended, or is down now.
    bool down() const { return linkDown() || endedDown_; }
    // The line-full notice while the line is full, else empty.
    std::string loadNotice() const;

private:
    using TimePoint = WaitClock::TimePoint;
    void run();
    bool send(const LineFrame &frame);
    bool givingUp() const;
    void tell(const std::vector<std::string> &notices);
    void tellFailure();
    // While the port's link is down: says so once, drops what waits (none of
    // it would be carried) and waits; once it is back, stops first. True
    // when the writer is to look again.
    bool watchLink(std::unique_lock<std::mutex> &guard);
    bool linkDown() const { return port_ && port_->state() == PortState::Reconnecting; }
    bool linkWasDown_ = false;
    std::atomic<bool> endedDown_{false};
    std::function<void()> stopCameras_;

    std::unique_ptr<LinePort> port_;
    FrameSink &display_;
    WaitClock &clock_;
    StopSource &stop_;
    std::chrono::milliseconds closingWait_;
    std::atomic<bool> failureTold_{false};
    mutable std::mutex lock_;
    std::condition_variable work_;  // the writer waits for frames or the end
    std::condition_variable done_;  // waitForCommands waits for the writer
    LineSchedule schedule_;
    bool closing_ = false;
    TimePoint closingDeadline_;
    bool quit_ = false;
    bool finished_ = false;
    ClosingReport report_;
    std::optional<int> stopInDoubt_;  // see ClosingReport
    std::thread writer_;
};
