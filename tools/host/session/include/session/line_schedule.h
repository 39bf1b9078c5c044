// The tool's own queue in front of one line that all cameras share. The line
// carries one frame per frame time; whatever waits, waits here, where it can
// be ordered, and not in the system's output queue, where a stop would sit
// behind seconds of refreshes.
//
// The rules:
// - Commands before refreshes: a frame that a script line, a key, a page or
//   the exit sent goes out before every waiting refresh.
// - Cameras with waiting commands take turns, one frame each, in the order
//   they became busy: a command waits at most about one frame time for each
//   other busy camera, however many frames those cameras were sent.
// - Frames of one camera keep their order among themselves.
// - Stops first: cameras with a stop (pan/tilt, zoom or drive) waiting take
//   their turns before cameras with none, so a camera's stop waits only for
//   the frame on the line and for the camera's own frames before it.
// - Stop now: when cameras are to be stopped at once (stop all, a lease that
//   ends, the end of a run, a suspend), clearForStop drops everything they
//   have waiting but their stops, and says how many frames it dropped; their
//   stops, and the stops made for them (marked stopNow), go ahead of every
//   other frame waiting. A preset asked for before the stop thus never starts
//   the camera again.
// - A stale command never holds a fresh one: a waiting pan/tilt frame is
//   dropped when a later pan/tilt frame of its camera comes, a waiting zoom
//   frame when a later zoom frame comes, a waiting drive frame when a later
//   drive frame comes, unless an action of the camera lies between them (the
//   camera may depend on the motion when it takes the action). So a stop is
//   dropped only for a later frame of its own axis.
// - Actions (buttons, presets, switch: frames that no later frame replaces)
//   are kept, at most MAX_WAITING_ACTIONS per camera; past that a new one is
//   refused. What waits is thus bounded by the number of cameras.
// - At most one waiting refresh per camera: a newer refresh takes the place
//   of the one still waiting, and a command frame for the camera drops it,
//   as the command's frame carries the newer state.
// - Waiting refreshes go out in turn by camera address (round robin), so
//   when more cameras move than the line can refresh at the timer's
//   interval, every one is still refreshed, each after at most one refresh
//   of every other.
// - At most one frame per frame time is handed to the line: the next is due
//   one line time of the last frame after the moment that frame was taken.
// - The load is measured from the refreshes that arrive: a camera is moving
//   while its refreshes keep coming (one within one and a half intervals).
//   When the moving cameras need more frames than the line carries, the
//   queue says so once, in a notice ("line full: ..."), as soon as no camera
//   has begun moving for that long (so that it counts the cameras a script
//   starts one after another all together); when they fit again
//   it says that once too ("line no longer full: ..."), and a later overload
//   is told again.
//
// The line's record: the owner reports whether each frame taken reached the
// line, and the queue keeps, for each camera and axis (pan/tilt, zoom,
// drive), whether the last frame the line carried set it moving, and the
// last stop the camera was sent. At the end of a run (closing) the waiting
// refreshes are dropped and no more are taken; a camera that the line left
// moving with no stop waiting gets its last stop again; and the cameras the
// line still leaves moving are what the run reports.
//
// The queue does no I/O, starts no thread and takes no lock: its owner
// serializes the calls, asks what goes out now and when the next send is
// allowed, and writes the frame itself. Time comes from the clock it is
// given (steady_clock in the tool, a fake one in tests).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frames/frame_decoder.h"
#include "module/capabilities.h"

struct LineFrame {
    int address = 0;
    bool refresh = false;  // made by the timer's refresh, not by a command
    std::vector<uint8_t> bytes;
    std::string cause;     // what the log shows beside the frame
    bool stopNow = false;  // a stop made to stop the camera at once: it goes ahead of every waiting frame
};

using LineClock = std::function<std::chrono::steady_clock::time_point()>;

class LineSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // settings as parseLineSettings accepts them; refreshInterval is the
    // timer's (a non-positive one turns the load measurement off).
    LineSchedule(const LineSettings &settings, std::chrono::milliseconds refreshInterval, LineClock clock);

    // Actions one camera may have waiting.
    static constexpr size_t MAX_WAITING_ACTIONS = 4;

    // False, and the frame is not queued, for an action of a camera that
    // has MAX_WAITING_ACTIONS waiting, and for a refresh while closing.
    bool push(LineFrame frame);
    // Whether push takes one more action of the camera.
    bool roomForAction(int address) const;

    // The frame to hand to the line now; none while nothing waits or the
    // line is still busy with the last frame taken.
    std::optional<LineFrame> takeDue();
    // The frame takeDue gave last has left the owner: carried (on the line)
    // or not.
    void sendEnded(bool carried);
    // When takeDue will next give a frame (now or later); none while
    // nothing waits.
    std::optional<TimePoint> nextSendAt() const;

    // The cameras are about to be stopped at once: drops every frame they
    // have waiting but their stops, which go ahead of everything else from
    // here on, as do the stops pushed marked stopNow. How many frames were
    // dropped; when any were, a notice says so.
    size_t clearForStop(const std::vector<int> &addresses);

    // The end of a run: the refreshes waiting are stale once the timer has
    // stopped; stops go first from here on.
    void beginClosing();
    // Queues, once per camera and axis, the last stop sent to each camera
    // that the line left moving and that has no frame of that axis waiting
    // or on its way; how many.
    size_t queueMissingStops();
    // Everything waiting, when the line gives up.
    void dropAll();
    // The cameras whose last pan/tilt, zoom or drive frame on the line set
    // them moving, in address order.
    std::vector<int> camerasLeftMoving() const;
    // The cameras brought to rest by a frame carried while closing.
    std::vector<int> camerasStoppedWhileClosing() const;

    bool empty() const { return commandCount_ == 0 && refreshes_.empty(); }
    size_t waiting() const { return commandCount_ + refreshes_.size(); }
    // The camera whose stop (pan/tilt, zoom or drive) is the frame taken and not yet
    // ended, if it is one.
    std::optional<int> inFlightStop() const;
    // Command frames waiting or taken and not yet ended.
    bool commandsPending() const { return commandCount_ > 0 || (inFlight_ && !inFlight_->refresh); }
    bool full() const { return full_; }
    // The line-full notice while the line is full, else empty.
    const std::string &loadNotice() const { return loadNotice_; }
    // The notices since the last call (the load, frames dropped for a stop),
    // oldest first, for standard error and the views.
    std::vector<std::string> takeNotices();

private:
    enum Axis { PAN_TILT, ZOOM, DRIVE, AXES, NO_AXIS = AXES };
    // What a frame does to its camera, read from its bytes.
    struct Effect {
        Axis axis = NO_AXIS;
        bool stop = false;  // brings its axis to rest
    };
    struct Waiting {
        LineFrame frame;
        Effect effect;
    };
    struct InFlight {
        int address;
        bool refresh;
        Effect effect;
    };
    struct CameraRecord {
        bool moving[AXES] = {};               // by the last frame of the axis on the line
        std::optional<LineFrame> stop[AXES];  // the last stop queued for the axis
        bool stopQueuedAgain[AXES] = {};
        bool stoppedWhileClosing = false;
    };
    static Effect effectOf(const LineFrame &frame);

    bool pushRefresh(LineFrame frame, TimePoint now);
    bool pushCommand(LineFrame frame);
    Waiting takeNextCommand();
    // The camera whose turn it is: the first in turn with a stop to send now
    // at its front, else the first with a stop waiting, else the first.
    std::deque<int>::iterator nextTurn();
    LineFrame takeNextRefresh();
    bool axisPending(int address, Axis axis) const;
    int movingCameras(TimePoint now) const;
    // How long after its last refresh a camera still counts as moving.
    std::chrono::steady_clock::duration movingSpell() const { return refreshInterval_ * 3 / 2; }
    void judgeLoad(int moving);
    std::string describeLoad(int moving) const;
    static std::string describeDropped(size_t frames, const std::vector<int> &cameras);

    LineSettings settings_;
    std::chrono::milliseconds refreshInterval_;
    LineClock clock_;
    int camerasCarried_;  // moving cameras the line refreshes at the interval

    std::map<int, std::deque<Waiting>> commands_;  // by address, none empty
    std::deque<int> turns_;                        // the cameras in commands_, next first
    size_t commandCount_ = 0;
    std::optional<InFlight> inFlight_;
    std::map<int, CameraRecord> record_;
    bool closing_ = false;
    std::map<int, LineFrame> refreshes_;  // by address, one each
    std::optional<int> lastRefreshed_;    // where the round robin goes on from
    std::map<int, TimePoint> lastRefreshArrived_;
    TimePoint lastBeganMoving_;          // the last refresh of a camera that was not moving
    std::optional<TimePoint> nextSend_;  // none before the first frame
    bool full_ = false;
    std::string loadNotice_;
    std::vector<std::string> notices_;
};
