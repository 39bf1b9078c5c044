// The tool's own queue in front of one line that all cameras share. The line
// carries one frame per frame time; whatever waits, waits here, where it can
// be ordered, and not in the system's output queue, where a stop would sit
// behind seconds of refreshes.
//
// The rules:
// - Commands before refreshes: a frame that a script line, a key, a page or
//   the exit sent goes out before every waiting refresh, commands among
//   themselves in the order they came.
// - Frames of one camera keep their order among themselves.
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
//   queue says so once, in a notice ("line full: ..."); when they fit again
//   it says that once too ("line no longer full: ..."), and a later overload
//   is told again.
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

#include "module/capabilities.h"

struct LineFrame {
    int address = 0;
    bool refresh = false;  // made by the timer's refresh, not by a command
    std::vector<uint8_t> bytes;
    std::string cause;  // what the log shows beside the frame
};

using LineClock = std::function<std::chrono::steady_clock::time_point()>;

class LineSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // settings as parseLineSettings accepts them; refreshInterval is the
    // timer's (a non-positive one turns the load measurement off).
    LineSchedule(const LineSettings &settings, std::chrono::milliseconds refreshInterval, LineClock clock);

    void push(LineFrame frame);

    // The frame to hand to the line now; none while nothing waits or the
    // line is still busy with the last frame taken.
    std::optional<LineFrame> takeDue();
    // When takeDue will next give a frame (now or later); none while
    // nothing waits.
    std::optional<TimePoint> nextSendAt() const;

    bool empty() const { return commands_.empty() && refreshes_.empty(); }
    size_t waiting() const { return commands_.size() + refreshes_.size(); }
    bool full() const { return full_; }
    // The load notices since the last call, oldest first, for standard error
    // and the views.
    std::vector<std::string> takeNotices();

private:
    void pushRefresh(LineFrame frame, TimePoint now);
    void pushCommand(LineFrame frame);
    LineFrame takeNextRefresh();
    int movingCameras(TimePoint now) const;
    void judgeLoad(int moving);
    std::string describeLoad(int moving) const;

    LineSettings settings_;
    std::chrono::milliseconds refreshInterval_;
    LineClock clock_;
    int camerasCarried_;  // moving cameras the line refreshes at the interval

    std::deque<LineFrame> commands_;
    std::map<int, LineFrame> refreshes_;  // by address, one each
    std::optional<int> lastRefreshed_;    // where the round robin goes on from
    std::map<int, TimePoint> lastRefreshArrived_;
    std::optional<TimePoint> nextSend_;  // none before the first frame
    bool full_ = false;
    std::vector<std::string> notices_;
};
