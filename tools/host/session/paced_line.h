// The line as the tool drives it: the cameras' frames go into the line's own
// queue (LineSchedule), and one writer thread hands them to the port at the
// line's pace, keeping no more than about one frame in the system's queue.
// A frame is shown on the display once it is on the line, so the log's time
// stamp is when the line took it, not when the module made it.
//
// Frames are pushed from whichever thread called the module (script, keys,
// timer, the end of the run); the writer never waits for those threads. A
// failed write fails the line: nothing not written is shown, and every later
// frame is dropped. Once a stop is requested the frames still waiting are
// dropped, until the end of the run pushes its stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_sink.h"
#include "platform/serial_port.h"
#include "session/line_schedule.h"

class PacedLine {
public:
    // Without a port, frames go to the display alone, at the same pace.
    PacedLine(std::unique_ptr<SerialPort> port, const LineSettings &settings, std::chrono::milliseconds refreshInterval,
              FrameSink &display);
    ~PacedLine();  // finishes
    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    // Queues the frame and returns. A load notice that follows ("line full:
    // ...") goes to standard error and to the display's note(). False when
    // the line takes no more frames (failed, stopped or finished).
    bool push(LineFrame frame);
    // Until every command frame pushed so far is on the line or dropped, so
    // that a script goes no faster than its line; false once a stop is
    // requested.
    bool waitForCommands();

    // The end of a run: the timer has stopped, so the refreshes waiting are
    // dropped (and, after a stop request, everything waiting); what is pushed
    // from here on is sent within the closing wait, stop request or not.
    void beginClosing();
    struct ClosingReport {
        std::vector<int> unsent;  // cameras with a frame dropped after beginClosing
        bool drained = true;      // the port let everything out
    };
    // Waits, within the closing wait, until the queue is empty, ends the
    // writer and lets the port drain. Idempotent.
    ClosingReport finish();

    bool hasPort() const { return port_ != nullptr; }
    std::string name() const { return port_ ? port_->name() : std::string(); }
    bool failed() const { return port_ && port_->failed(); }
    // The line-full notice while the line is full, else empty.
    std::string loadNotice() const;

private:
    using Clock = std::chrono::steady_clock;
    void run();
    bool send(const LineFrame &frame);
    void settle(const LineFrame &frame, bool sent);
    void dropWaiting();
    bool givingUp() const;
    std::vector<std::string> takeNotices();
    void tell(const std::vector<std::string> &notices);

    std::unique_ptr<SerialPort> port_;
    FrameSink &display_;
    mutable std::mutex lock_;
    std::condition_variable work_;  // the writer waits for frames or the end
    std::condition_variable done_;  // waitForCommands waits for the writer
    LineSchedule schedule_;
    int commandsPending_ = 0;  // pushed, neither on the line nor dropped
    bool closing_ = false;
    Clock::time_point closingDeadline_;
    bool quit_ = false;
    bool finished_ = false;
    ClosingReport report_;
    std::string loadNotice_;
    std::thread writer_;
};
