/*
 * Orders the frames of many cameras for one shared line and spaces them by line time. push files a
 * frame under its camera's address, either in that camera's command queue or as its one waiting
 * refresh. takeDue picks the next frame, commands first, and remembers it in inFlight_ until
 * sendEnded says whether the line took it. Only carried frames change the moving flags in record_,
 * from which the closing steps learn which cameras are still owed a stop. No lock is taken here,
 * so the owner must serialize the calls.
 */
#include "session/line_schedule.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "session/line_timing.h"

LineSchedule::LineSchedule(const LineSettings &settings, std::chrono::milliseconds refreshInterval, LineClock clock)
    : settings_(settings),
      refreshInterval_(refreshInterval),
      clock_(std::move(clock)),
      camerasCarried_(camerasRefreshedEvery(settings, refreshInterval)) {}

LineSchedule::Effect LineSchedule::effectOf(const LineFrame &frame) {
    const DecodedFrame decoded = decodeFrame(frame.bytes.data(), frame.bytes.size());
    switch (decoded.kind) {
        case FrameKind::Motion: return {PAN_TILT, false};
        case FrameKind::MotionStop: return {PAN_TILT, true};
        case FrameKind::Zoom: return {ZOOM, false};
        case FrameKind::ZoomStop: return {ZOOM, true};
        // A drive frame has no stop kind of its own: direction 0 is the stop.
        case FrameKind::Drive: return {DRIVE, decoded.direction == 0};
        // Other frames belong to no axis and count as actions: a newer one does not replace them,
        // and roomForAction limits how many wait.
        default: return {};
    }
}

bool LineSchedule::push(LineFrame frame) {
    const TimePoint now = clock_();
    return frame.refresh ? pushRefresh(std::move(frame), now) : pushCommand(std::move(frame));
}

bool LineSchedule::pushRefresh(LineFrame frame, TimePoint now) {
    if (closing_) return false;
    const int address = frame.address;
    // This overwrites a refresh still waiting, so a camera holds at most one, the newest.
    refreshes_[address] = std::move(frame);
    // The load is judged only when a camera that was already moving sends
    // again, and no camera has begun moving for as long as a camera counts
    // as moving: by then every moving camera has been heard from, so neither
    // the first tick of many cameras nor cameras that a script starts one
    // after another are taken for a smaller load.
    auto last = lastRefreshArrived_.find(address);
    const bool wasMoving = last != lastRefreshArrived_.end() && now - last->second < movingSpell();
    lastRefreshArrived_[address] = now;
    if (!wasMoving) lastBeganMoving_ = now;
    if (wasMoving && now - lastBeganMoving_ >= movingSpell()) judgeLoad(movingCameras(now));
    return true;
}

// Counts only actions. Frames of an axis need no limit here, as a newer one replaces the older.
bool LineSchedule::roomForAction(int address) const {
    auto found = commands_.find(address);
    if (found == commands_.end()) return true;
    const auto &queue = found->second;
    const auto actions = std::count_if(queue.begin(), queue.end(),
                                       [](const Waiting &waiting) { return waiting.effect.axis == NO_AXIS; });
    return static_cast<size_t>(actions) < MAX_WAITING_ACTIONS;
}

bool LineSchedule::pushCommand(LineFrame frame) {
    const Effect effect = effectOf(frame);
    const Axis axis = effect.axis;
    const int address = frame.address;
    // The check comes before commands_[address], which would create an empty queue. Each queue in
    // commands_ must hold a frame and have its address in turns_ exactly once, or nextTurn would
    // read the front of an empty queue.
    if (axis == NO_AXIS && !roomForAction(address)) return false;
    std::deque<Waiting> &queue = commands_[address];
    // Asked before the replacement below, which can empty the queue for a moment; asked after it,
    // the address would be listed twice.
    if (queue.empty()) turns_.push_back(address);
    if (axis != NO_AXIS) {
        // The newest waiting frame of the axis since the camera's last action.
        for (auto older = queue.rbegin(); older != queue.rend() && older->effect.axis != NO_AXIS; ++older)
            if (older->effect.axis == axis) {
                // The base of the next reverse iterator is the forward iterator to this same
                // element. With pan, zoom waiting and a new pan, the old pan goes and zoom, pan
                // remain; with pan, action, pan the search ends at the action and all three stay.
                // The erase invalidates older, so the loop must end here.
                queue.erase(std::next(older).base());
                --commandCount_;
                break;
            }
        // A copy is kept even if this stop is later replaced, dropped or not carried, so that
        // queueMissingStops can send it again.
        if (effect.stop) record_[address].stop[axis] = frame;
    }
    refreshes_.erase(address);
    queue.push_back(Waiting{std::move(frame), effect});
    ++commandCount_;
    return true;
}

std::optional<LineFrame> LineSchedule::takeDue() {
    const TimePoint now = clock_();
    // Cameras that have stopped send no refresh that would make pushRefresh judge the load, so the
    // end of an overload is also looked for here.
    if (full_) judgeLoad(movingCameras(now));
    if (empty() || (nextSend_ && now < *nextSend_)) return std::nullopt;
    // A command's effect was read when it came; a refresh's is read once, when it goes.
    Waiting next = commandCount_ > 0 ? takeNextCommand() : Waiting{takeNextRefresh(), {}};
    LineFrame frame = std::move(next.frame);
    inFlight_ = InFlight{frame.address, frame.refresh, frame.refresh ? effectOf(frame) : next.effect};
    // Counted from the moment of taking, not from the previous due time, so a late frame is not
    // followed by a burst. A frame taken at 100 ms with a line time of 30 ms makes the next one
    // due at 130 ms.
    nextSend_ = now + lineTime(settings_, frame.bytes.size());
    return frame;
}

// Needs at least one entry in turns_. A camera whose front frame is marked stopNow comes first,
// then one with a stop anywhere in its queue, then the longest waiting.
std::deque<int>::iterator LineSchedule::nextTurn() {
    auto stopNow = std::find_if(turns_.begin(), turns_.end(),
                                [this](int address) { return commands_.at(address).front().frame.stopNow; });
    if (stopNow != turns_.end()) return stopNow;
    // The chosen camera still sends its front frame, not the stop itself, because its frames keep
    // their order; it is preferred again until the stop is out.
    auto withStop = std::find_if(turns_.begin(), turns_.end(), [this](int address) {
        const auto &queue = commands_.at(address);
        return std::any_of(queue.begin(), queue.end(), [](const Waiting &waiting) { return waiting.effect.stop; });
    });
    return withStop != turns_.end() ? withStop : turns_.begin();
}

LineSchedule::Waiting LineSchedule::takeNextCommand() {
    auto turn = nextTurn();
    const int address = *turn;
    turns_.erase(turn);
    auto found = commands_.find(address);
    Waiting next = std::move(found->second.front());
    found->second.pop_front();
    --commandCount_;
    // A camera with more to send goes to the back. If A holds two frames and B one, none of them
    // stops, they go out as A, B, A.
    if (found->second.empty()) commands_.erase(found);
    else turns_.push_back(address);
    return next;
}

LineFrame LineSchedule::takeNextRefresh() {
    // Goes on after the last refreshed address, even if that one no longer waits. With 1, 3 and 7
    // waiting and 3 served last, 7 is next, then 1.
    auto next = lastRefreshed_ ? refreshes_.upper_bound(*lastRefreshed_) : refreshes_.begin();
    if (next == refreshes_.end()) next = refreshes_.begin();
    lastRefreshed_ = next->first;
    LineFrame frame = std::move(next->second);
    refreshes_.erase(next);
    return frame;
}

// Ends the send that takeDue began; a second call finds inFlight_ empty and does nothing.
void LineSchedule::sendEnded(bool carried) {
    if (!inFlight_) return;
    const InFlight sent = *std::exchange(inFlight_, std::nullopt);
    const Axis axis = sent.effect.axis;
    // A frame the line did not take leaves the record alone, since the camera still does what the
    // last carried frame told it.
    if (!carried || axis == NO_AXIS) return;
    CameraRecord &camera = record_[sent.address];
    camera.moving[axis] = !sent.effect.stop;
    if (closing_ && sent.effect.stop) camera.stoppedWhileClosing = true;
}

std::optional<int> LineSchedule::inFlightStop() const {
    // A negative address names no camera, as with the raw frames that LineSession::frame pushes
    // with -1.
    if (!inFlight_ || inFlight_->address < 0 || !inFlight_->effect.stop) return std::nullopt;
    return inFlight_->address;
}

// Drops what the named cameras have waiting except stops, which then go ahead of other cameras'
// frames. Refreshes go too but are not counted: of pan, action, zoom stop and a refresh, 2 are
// reported dropped.
size_t LineSchedule::clearForStop(const std::vector<int> &addresses) {
    size_t dropped = 0;
    std::vector<int> cameras;
    for (int address : addresses) {
        refreshes_.erase(address);
        auto found = commands_.find(address);
        if (found == commands_.end()) continue;
        std::deque<Waiting> &queue = found->second;
        const size_t before = queue.size();
        queue.erase(std::remove_if(queue.begin(), queue.end(), [](const Waiting &w) { return !w.effect.stop; }),
                    queue.end());
        for (Waiting &stop : queue) stop.frame.stopNow = true;
        const size_t gone = before - queue.size();
        commandCount_ -= gone;
        dropped += gone;
        if (gone > 0) cameras.push_back(address);
        // An emptied queue leaves commands_ and turns_ together, as nextTurn looks up each listed
        // address with at().
        if (queue.empty()) {
            commands_.erase(found);
            turns_.erase(std::find(turns_.begin(), turns_.end(), address));
        }
    }
    if (dropped > 0) notices_.push_back(describeDropped(dropped, cameras));
    return dropped;
}

void LineSchedule::beginClosing() {
    closing_ = true;
    refreshes_.clear();
}

bool LineSchedule::axisPending(int address, Axis axis) const {
    if (inFlight_ && inFlight_->address == address && inFlight_->effect.axis == axis) return true;
    auto found = commands_.find(address);
    return found != commands_.end() && std::any_of(found->second.begin(), found->second.end(),
                                                   [axis](const Waiting &w) { return w.effect.axis == axis; });
}

// Queues the last known stop for each axis that the line left moving and that has nothing waiting
// or in flight. stopQueuedAgain allows one repeat per axis, so the loop in PacedLine::run, which
// comes back while this returns more than 0, ends.
size_t LineSchedule::queueMissingStops() {
    size_t queued = 0;
    for (auto &entry : record_) {
        CameraRecord &camera = entry.second;
        for (Axis axis : {PAN_TILT, ZOOM, DRIVE}) {
            if (!camera.moving[axis] || !camera.stop[axis] || camera.stopQueuedAgain[axis] ||
                axisPending(entry.first, axis))
                continue;
            camera.stopQueuedAgain[axis] = true;
            LineFrame stop = *camera.stop[axis];
            stop.cause = "stop on exit";
            if (pushCommand(std::move(stop))) ++queued;
        }
    }
    return queued;
}

// record_ and inFlight_ stay, because the cameras' movement must still be known after their frames
// are gone.
void LineSchedule::dropAll() {
    commands_.clear();
    turns_.clear();
    commandCount_ = 0;
    refreshes_.clear();
}

std::vector<int> LineSchedule::camerasLeftMoving() const {
    std::vector<int> moving;
    for (const auto &entry : record_)
        if (std::any_of(std::begin(entry.second.moving), std::end(entry.second.moving), [](bool m) { return m; }))
            moving.push_back(entry.first);
    return moving;
}

std::vector<int> LineSchedule::camerasStoppedWhileClosing() const {
    std::vector<int> stopped;
    for (const auto &entry : record_)
        if (entry.second.stoppedWhileClosing) stopped.push_back(entry.first);
    return stopped;
}

// Gives a time whenever a frame waits, which PacedLine::run relies on when it dereferences the
// result unchecked.
std::optional<LineSchedule::TimePoint> LineSchedule::nextSendAt() const {
    if (empty()) return std::nullopt;
    const TimePoint now = clock_();
    return nextSend_ ? std::max(*nextSend_, now) : now;
}

std::vector<std::string> LineSchedule::takeNotices() { return std::exchange(notices_, {}); }

int LineSchedule::movingCameras(TimePoint now) const {
    int moving = 0;
    for (const auto &arrival : lastRefreshArrived_)
        if (now - arrival.second < movingSpell()) ++moving;
    return moving;
}

void LineSchedule::judgeLoad(int moving) {
    // This also keeps describeLoad from dividing by zero.
    if (refreshInterval_.count() <= 0) return;
    const bool overloaded = moving > camerasCarried_;
    // Only a change is told. If the line carries 10 cameras, 11 give a notice, 12 give none, and
    // 10 give the notice that it is over.
    if (overloaded == full_) return;
    full_ = overloaded;
    notices_.push_back(describeLoad(moving));
    // Unlike notices_, this text is not used up by takeNotices: it stands as long as the line is
    // full.
    loadNotice_ = full_ ? notices_.back() : std::string();
}

std::string LineSchedule::describeLoad(int moving) const {
    if (!full_ && moving == 0) return "line no longer full: every camera stopped";
    const long long interval = refreshInterval_.count();
    // Rounds to the nearest whole frame: 7 cameras at 400 ms need 17.5 frames/s, and (7000 + 200)
    // / 400 gives 18.
    const long long needed = (static_cast<long long>(moving) * 1000 + interval / 2) / interval;
    char text[200];
    std::snprintf(text, sizeof text, "%s: %d camera%s moving need%s %lld frames/s, %d baud carries %d",
                  full_ ? "line full" : "line no longer full", moving, moving == 1 ? "" : "s", moving == 1 ? "s" : "",
                  needed, settings_.baud, framesPerSecond(settings_));
    std::string description = text;
    if (full_) {
        // One round is one frame time per moving camera, so 30 cameras at 40 ms each take 1.2 s.
        const double secondsPerRound =
            std::chrono::duration<double>(lineTime(settings_, CAMERA_FRAME_BYTES)).count() * moving;
        std::snprintf(text, sizeof text, "; each is refreshed every %.1f s", secondsPerRound);
        description += text;
    }
    return description;
}

std::string LineSchedule::describeDropped(size_t frames, const std::vector<int> &cameras) {
    const std::string whose =
        cameras.size() == 1 ? "camera " + std::to_string(cameras[0]) : std::to_string(cameras.size()) + " cameras";
    return "stop: " + std::to_string(frames) + " waiting command" + (frames == 1 ? "" : "s") + " of " + whose +
           " dropped";
}
