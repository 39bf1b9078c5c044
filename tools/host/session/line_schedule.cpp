#include "session/line_schedule.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "session/line_timing.h"

LineSchedule::LineSchedule(const LineSettings &settings, std::chrono::milliseconds refreshInterval, LineClock clock)
    : settings_(settings),
      refreshInterval_(refreshInterval),
      clock_(std::move(clock)),
      camerasCarried_(camerasRefreshedEvery(settings, refreshInterval)) {}

void LineSchedule::push(LineFrame frame) {
    const TimePoint now = clock_();
    if (frame.refresh)
        pushRefresh(std::move(frame), now);
    else
        pushCommand(std::move(frame));
}

void LineSchedule::pushRefresh(LineFrame frame, TimePoint now) {
    const int address = frame.address;
    refreshes_[address] = std::move(frame);
    // The load is judged only when a camera that was already moving sends
    // again: by then a whole interval of refreshes has arrived, and the
    // first tick of many cameras is not taken for a smaller load.
    auto last = lastRefreshArrived_.find(address);
    const bool wasMoving = last != lastRefreshArrived_.end() && now - last->second < refreshInterval_ * 3 / 2;
    lastRefreshArrived_[address] = now;
    if (wasMoving) judgeLoad(movingCameras(now));
}

void LineSchedule::pushCommand(LineFrame frame) {
    refreshes_.erase(frame.address);
    commands_.push_back(std::move(frame));
}

std::optional<LineFrame> LineSchedule::takeDue() {
    const TimePoint now = clock_();
    if (full_) judgeLoad(movingCameras(now));
    if (empty() || (nextSend_ && now < *nextSend_)) return std::nullopt;
    LineFrame frame;
    if (!commands_.empty()) {
        frame = std::move(commands_.front());
        commands_.pop_front();
    } else {
        frame = takeNextRefresh();
    }
    nextSend_ = now + lineTime(settings_, frame.bytes.size());
    return frame;
}

LineFrame LineSchedule::takeNextRefresh() {
    auto next = lastRefreshed_ ? refreshes_.upper_bound(*lastRefreshed_) : refreshes_.begin();
    if (next == refreshes_.end()) next = refreshes_.begin();
    lastRefreshed_ = next->first;
    LineFrame frame = std::move(next->second);
    refreshes_.erase(next);
    return frame;
}

std::optional<LineSchedule::TimePoint> LineSchedule::nextSendAt() const {
    if (empty()) return std::nullopt;
    const TimePoint now = clock_();
    return nextSend_ ? std::max(*nextSend_, now) : now;
}

std::vector<std::string> LineSchedule::takeNotices() { return std::exchange(notices_, {}); }

int LineSchedule::movingCameras(TimePoint now) const {
    int moving = 0;
    for (const auto &arrival : lastRefreshArrived_)
        if (now - arrival.second < refreshInterval_ * 3 / 2) ++moving;
    return moving;
}

void LineSchedule::judgeLoad(int moving) {
    if (refreshInterval_.count() <= 0) return;
    const bool overloaded = moving > camerasCarried_;
    if (overloaded == full_) return;
    full_ = overloaded;
    notices_.push_back(describeLoad(moving));
}

std::string LineSchedule::describeLoad(int moving) const {
    const long long interval = refreshInterval_.count();
    const long long needed = (static_cast<long long>(moving) * 1000 + interval / 2) / interval;
    char text[200];
    std::snprintf(text, sizeof text, "%s: %d camera%s moving need%s %lld frames/s, %d baud carries %d",
                  full_ ? "line full" : "line no longer full", moving, moving == 1 ? "" : "s",
                  moving == 1 ? "s" : "", needed, settings_.baud, framesPerSecond(settings_));
    std::string description = text;
    if (full_) {
        const double secondsPerRound =
            std::chrono::duration<double>(lineTime(settings_, CAMERA_FRAME_BYTES)).count() * moving;
        std::snprintf(text, sizeof text, "; each is refreshed every %.1f s", secondsPerRound);
        description += text;
    }
    return description;
}
