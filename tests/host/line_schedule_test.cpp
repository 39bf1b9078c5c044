// The tool's queue in front of a shared line, on a fake clock: a rig plays
// the writer, taking each frame as soon as the queue allows, and records
// what went out and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/line_schedule.h"
#include "session/line_timing.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using TimePoint = LineSchedule::TimePoint;

// A text the parser rejects fails the calling test through EXPECT_TRUE but does not end it; the
// caller goes on with whatever the parser left in the settings.
LineSettings settingsOf(const std::string &text) {
    LineSettings settings;
    std::string error;
    EXPECT_TRUE(parseLineSettings(text, settings, error)) << error;
    return settings;
}

// Data characters of the camera's frames.
const std::string PAN_RIGHT = "9028C40", PAN_LEFT = "9028840", TILT_UP = "9028A02", PAN_TILT_STOP = "9028100",
                  ZOOM_IN = "9023000", ZOOM_STOP = "9028000", PRESET_3 = "9030003", SWITCH_ON = "9030057",
                  MENU = "0021940", DRIVE_MINUS = "9034004", DRIVE_STOP = "9034008";

// The literal is split after \x02 because a hex escape takes every hex digit that follows: written
// in one piece, the A and D would become part of the escape. With a two-digit address and seven
// data characters the frame is 1 + 2 + 2 + 5 + 7 + 1 = 18 bytes. Longer data would be cut by
// snprintf at the buffer's 31 characters, losing the closing \x03.
std::vector<uint8_t> cameraFrame(int address, const std::string &data) {
    char text[32];
    std::snprintf(text, sizeof text,
                  "\x02"
                  "AD%02d;GC7:%s\x03",
                  address, data.c_str());
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// One frame that reached the line; a frame taken while the rig's carries is false leaves no entry.
struct Sent {
    nanoseconds at;  // since the rig started
    int address;
    bool refresh;
    std::string cause;
};

class LineRig {
public:
    explicit LineRig(const std::string &settings = "9600,8N1", std::chrono::milliseconds interval = 500ms,
                     size_t frameBytes = CAMERA_FRAME_BYTES)
        : interval_(interval),
          frameBytes_(frameBytes),
          schedule_(settingsOf(settings), interval, [this] { return now_; }),
          nextTick_(start_) {}

    bool push(int address, bool refresh, const std::string &cause, std::vector<uint8_t> bytes) {
        const bool queued = schedule_.push(LineFrame{address, refresh, std::move(bytes), cause});
        collectNotices();
        return queued;
    }
    // A frame the queue tells by its length only.
    void command(int address, const std::string &cause) {
        push(address, false, cause, std::vector<uint8_t>(frameBytes_, '0'));
    }
    void refresh(int address, const std::string &cause = "refresh") {
        push(address, true, cause, std::vector<uint8_t>(frameBytes_, '0'));
    }
    // A camera frame with these data characters; the cause is the data.
    bool frame(int address, const std::string &data, bool refresh = false) {
        return push(address, refresh, data, cameraFrame(address, data));
    }
    // The cameras are stopped at once: their waiting frames cleared, then
    // each given this stop, marked to go first.
    size_t stopNow(const std::vector<int> &addresses, const std::string &data) {
        const size_t dropped = schedule_.clearForStop(addresses);
        for (int address : addresses) schedule_.push(LineFrame{address, false, cameraFrame(address, data), data, true});
        collectNotices();
        return dropped;
    }

    // Plays the line for the given time: each waiting frame is taken as soon
    // as the queue allows, and every interval the timer refreshes each of
    // the moving cameras, in address order.
    void run(nanoseconds duration, const std::vector<int> &moving = {}) {
        // Jumps from event to event instead of stepping through time: the next event is the
        // earlier of the coming tick and the queue's next send time. An event exactly at the end
        // still happens in this call. The tick is kept between calls, so several short runs see
        // the same ticks as one long run.
        const TimePoint end = now_ + duration;
        for (;;) {
            TimePoint next = nextTick_;
            if (std::optional<TimePoint> send = schedule_.nextSendAt()) next = std::min(next, *send);
            if (next > end) break;
            now_ = next;
            if (now_ >= nextTick_) {
                // The first tick falls on the rig's start. All refreshes of a tick are pushed
                // before one frame is taken, so on a free line the first goes out at that same
                // moment and the others wait. With no moving cameras the tick passes without a
                // push.
                for (int address : moving) refresh(address);
                nextTick_ += interval_;
            }
            takeDue();
        }
        now_ = end;
    }

    // Camera 9's switch goes on the line, which stays busy with it for a
    // frame time while the rest comes.
    bool busyLine() {
        frame(9, SWITCH_ON);
        return takeDue();
    }

    // Takes what is due now, as a writer woken at this moment would.
    bool takeDue() {
        std::optional<LineFrame> frame = schedule_.takeDue();
        collectNotices();
        if (!frame) return false;
        // Each taken frame is reported back as sent or not before the next is taken; the queue
        // judges from this which cameras the line has left moving. A frame that did not reach the
        // line still counts as taken, so the result is true.
        schedule_.sendEnded(carries);
        if (carries) sent.push_back(Sent{now_ - start_, frame->address, frame->refresh, frame->cause});
        return true;
    }

    void advance(nanoseconds time) { now_ += time; }
    nanoseconds elapsed() const { return now_ - start_; }
    LineSchedule &schedule() { return schedule_; }

    std::vector<Sent> sent;
    std::vector<std::string> notices;
    bool carries = true;  // whether the frames taken reach the line

private:
    void collectNotices() {
        for (std::string &notice : schedule_.takeNotices()) notices.push_back(std::move(notice));
    }

    std::chrono::milliseconds interval_;
    size_t frameBytes_;
    // Members are initialised in the order they are declared: the start time and the clock must
    // stand before the queue, whose clock function reads now_, and the start before the first
    // tick. Tests that check absolute send times repeat the value 1000s.
    const TimePoint start_ = TimePoint(1000s);
    TimePoint now_ = start_;
    LineSchedule schedule_;
    TimePoint nextTick_;
};

std::vector<int> camerasUpTo(int count) {
    std::vector<int> addresses;
    for (int address = 1; address <= count; ++address) addresses.push_back(address);
    return addresses;
}

std::vector<std::string> causes(const std::vector<Sent> &sent) {
    std::vector<std::string> result;
    for (const Sent &frame : sent) result.push_back("@" + std::to_string(frame.address) + " " + frame.cause);
    return result;
}

// The longest time any of the cameras went without a refresh on the line,
// counted from the start and up to the end.
nanoseconds longestWithoutRefresh(const std::vector<Sent> &sent, const std::vector<int> &cameras, nanoseconds end) {
    // Every camera starts with an entry at zero, so one that got no refresh at all counts with the
    // whole time up to the end instead of being overlooked.
    std::map<int, nanoseconds> last;
    for (int address : cameras) last[address] = 0ns;
    nanoseconds longest = 0ns;
    for (const Sent &frame : sent) {
        if (!frame.refresh) continue;
        longest = std::max(longest, frame.at - last[frame.address]);
        last[frame.address] = frame.at;
    }
    // The gap still open at the end counts too: with refreshes at 1 s and 2 s and an end at 10 s
    // the result is 8 s, not 1 s.
    for (const auto &camera : last) longest = std::max(longest, end - camera.second);
    return longest;
}

// The first refresh that came before its camera's turn: a camera refreshed
// a second time while another waited since its own last refresh; or none.
std::optional<size_t> refreshOutOfTurn(const std::vector<Sent> &sent) {
    // For the refreshes 1, 2, 3, 2 the result is index 3: camera 1's set already holds 2 when 2
    // comes again, so the insert fails. For 1, 2, 1, 2 each refresh clears its own set in time and
    // there is none. A camera enters the map with its first refresh, so one that is left out
    // altogether shows up only in longestWithoutRefresh.
    std::map<int, std::set<int>> refreshedSince;  // by camera: the others refreshed since its last
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!sent[i].refresh) continue;
        for (auto &camera : refreshedSince)
            if (camera.first != sent[i].address && !camera.second.insert(sent[i].address).second) return i;
        refreshedSince[sent[i].address].clear();
    }
    return std::nullopt;
}

// A character is a start bit, the data bits, a parity bit unless it is N, and the stop bits: 7E2
// is 1 + 7 + 1 + 2 = 11. Eighteen such characters at 9600 baud take 20.625 ms. The counts round
// down: 48.48 frames a second become 48, and 24.24 frames in 500 ms become 24 cameras. At 300 baud
// one frame takes 600 ms, so not even one camera fits.
TEST(LineTimingTest, FiguresFollowFromTheSettings) {
    struct Case {
        const char *settings;
        int bits;
        nanoseconds frameTime;
        int framesPerSecond;
        int camerasAt500ms;
    };
    const Case cases[] = {
        {"9600,8N1", 10, 18750us, 53, 26},    {"9600,7E2", 11, 20625us, 48, 24}, {"19200,8N1", 10, 9375us, 106, 53},
        {"9600,5N1", 7, 13125us, 76, 38},     {"1200,8O1", 11, 165ms, 6, 3},     {"300,8N1", 10, 600ms, 1, 0},
        {"115200,8M2", 12, 1875us, 533, 266},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        const LineSettings settings = settingsOf(c.settings);
        EXPECT_EQ(bitsPerCharacter(settings), c.bits);
        EXPECT_EQ(lineTime(settings, CAMERA_FRAME_BYTES), c.frameTime);
        EXPECT_EQ(framesPerSecond(settings), c.framesPerSecond);
        EXPECT_EQ(camerasRefreshedEvery(settings, 500ms), c.camerasAt500ms);
    }
}

TEST(LineTimingTest, LineTimeRoundsUpSoPacingNeverOutrunsTheLine) {
    // One byte at 9600,8N1 is 10/9600 s = 1041666.67 ns.
    EXPECT_EQ(lineTime(settingsOf("9600,8N1"), 1), 1041667ns);
    // No bytes take no time; the rounding up must not add a nanosecond here.
    EXPECT_EQ(lineTime(settingsOf("9600,8N1"), 0), 0ns);
}

TEST(LineTimingTest, NoBaudRateMeansNoPacing) {
    LineSettings settings;  // never parsed: baud 0
    EXPECT_EQ(lineTime(settings, CAMERA_FRAME_BYTES), 0ns);
    EXPECT_EQ(framesPerSecond(settings), 0);
    EXPECT_EQ(camerasRefreshedEvery(settingsOf("9600,8N1"), 0ms), 0);
    EXPECT_EQ(camerasRefreshedEvery(settings, 500ms), std::numeric_limits<int>::max());
}

TEST(LineScheduleTest, NothingWaitingMeansNothingToSendAndNoSendTime) {
    LineRig rig;
    EXPECT_FALSE(rig.schedule().nextSendAt());
    EXPECT_FALSE(rig.takeDue());
}

// The first refresh is taken before any command exists, so it cannot be overtaken. The later run
// names no moving cameras, so its ticks add no refreshes and the list holds just the seven frames
// pushed here.
TEST(LineScheduleTest, CommandsGoOutBeforeWaitingRefreshesInTheOrderTheyCame) {
    LineRig rig;
    for (int address = 1; address <= 4; ++address) rig.refresh(address);
    ASSERT_TRUE(rig.takeDue());  // @1's refresh is on the line
    rig.command(9, "pan");
    rig.command(7, "preset 3");
    rig.command(9, "stop");
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@1 refresh", "@9 pan", "@7 preset 3", "@9 stop",
                                                          "@2 refresh", "@3 refresh", "@4 refresh"}));
}

TEST(LineScheduleTest, FramesOfOneCameraKeepTheirOrderAndCamerasTakeTurns) {
    LineRig rig;
    // One call that stops the zoom and starts a pan sends two frames; a
    // refresh that comes while they wait goes after them. Camera 5, busy
    // after camera 3, has its turn between camera 3's frames.
    rig.frame(3, ZOOM_STOP);
    // No time passes between these pushes, so all four frames are waiting before the first is
    // taken.
    rig.frame(3, PAN_RIGHT);
    rig.frame(3, PAN_RIGHT, true);
    rig.frame(5, TILT_UP);
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent),
              (std::vector<std::string>{"@3 " + ZOOM_STOP, "@5 " + TILT_UP, "@3 " + PAN_RIGHT, "@3 " + PAN_RIGHT}));
    // The pan and its refresh carry the same data and so the same cause; only this flag shows that
    // the refresh went last.
    EXPECT_TRUE(rig.sent.back().refresh);
}

// Camera 1's newest refresh is pushed after camera 2's, yet goes out first: taking the newer
// content does not move a camera behind the others.
TEST(LineScheduleTest, ACameraKeepsOneWaitingRefreshTheNewest) {
    LineRig rig;
    rig.command(8, "keeps the line busy");
    ASSERT_TRUE(rig.takeDue());
    rig.refresh(1, "tick 1");
    rig.refresh(2, "tick 1");
    rig.refresh(1, "tick 2");
    rig.refresh(2, "tick 2");
    rig.refresh(1, "tick 3");
    EXPECT_EQ(rig.schedule().waiting(), 2u);
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@8 keeps the line busy", "@1 tick 3", "@2 tick 2"}));
}

TEST(LineScheduleTest, ACommandForACameraDropsOnlyThatCamerasWaitingRefresh) {
    LineRig rig;
    rig.refresh(1);
    rig.refresh(2);
    rig.refresh(3);
    rig.command(2, "move 0 0 0");
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@2 move 0 0 0", "@1 refresh", "@3 refresh"}));
}

// The wait is that of the frame just sent, not a fixed gap: 36 bytes of 10 bits at 9600 baud hold
// the line for 37.5 ms, twice as long as 18 bytes.
TEST(LineScheduleTest, OneFramePerLineTimeOfTheLastFrame) {
    struct Case {
        const char *settings;
        size_t frameBytes;
        nanoseconds spacing;
    };
    const Case cases[] = {
        {"9600,8N1", 18, 18750us}, {"9600,7E2", 18, 20625us}, {"19200,8N1", 18, 9375us},
        {"9600,5N1", 18, 13125us}, {"9600,8N1", 36, 37500us},  // a longer frame holds the line longer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings + std::string(" ") + std::to_string(c.frameBytes) + " bytes");
        LineRig rig(c.settings, 500ms, c.frameBytes);
        for (int i = 0; i < 3; ++i) rig.command(1, "frame " + std::to_string(i));
        ASSERT_TRUE(rig.takeDue());
        EXPECT_FALSE(rig.takeDue()) << "a second frame at once";
        // Reading the optional is allowed because two of the three frames still wait. The first
        // went out at the rig's start, so the difference is the spacing itself.
        EXPECT_EQ(*rig.schedule().nextSendAt() - TimePoint(1000s), c.spacing);
        // The two steps around the limit pin it to the nanosecond: one before it nothing may go,
        // exactly on it the next frame must.
        rig.advance(c.spacing - 1ns);
        EXPECT_FALSE(rig.takeDue()) << "a frame before the last one left";
        rig.advance(1ns);
        EXPECT_TRUE(rig.takeDue());
    }
}

// The second frame leaves at 30 ms instead of 18.75 ms. The third is then due at 30 + 18.75 =
// 48.75 ms; counted from the planned time it would be due at 37.5 ms and would already go at 48
// ms, while the second is still on the line.
TEST(LineScheduleTest, ALateWriterDoesNotCatchUpWithABurst) {
    LineRig rig;
    for (int i = 0; i < 3; ++i) rig.command(1, "frame");
    ASSERT_TRUE(rig.takeDue());
    rig.advance(30ms);  // woken late
    ASSERT_TRUE(rig.takeDue());
    rig.advance(18ms);
    EXPECT_FALSE(rig.takeDue()) << "the third frame follows the second by a whole frame time";
    EXPECT_EQ(*rig.schedule().nextSendAt() - TimePoint(1000s), 48750us);
}

// After a quiet spell the send time is the present moment, not the long past end of the last
// frame.
TEST(LineScheduleTest, AFrameAfterAQuietSpellGoesOutAtOnce) {
    LineRig rig;
    rig.command(1, "pan");
    rig.run(2s);
    rig.command(1, "stop");
    EXPECT_EQ(rig.schedule().nextSendAt(), TimePoint(1000s) + rig.elapsed());
    EXPECT_TRUE(rig.takeDue());
}

TEST(LineScheduleTest, EveryMovingCameraIsRefreshedInTurnWhenTheLineIsFull) {
    const std::vector<int> moving = camerasUpTo(60);
    LineRig rig;
    rig.run(10s, moving);

    // One round of 60 cameras takes 60 x 18.75 ms = 1.125 s, so the limit leaves room for a little
    // more than two rounds.
    EXPECT_LE(longestWithoutRefresh(rig.sent, moving, rig.elapsed()), 2500ms);
    const std::optional<size_t> outOfTurn = refreshOutOfTurn(rig.sent);
    // The message is built only when the check fails, so the optional is not read while it is
    // empty.
    EXPECT_FALSE(outOfTurn) << "frame " << *outOfTurn << ", camera " << rig.sent[*outOfTurn].address;
    for (size_t i = 1; i < rig.sent.size(); ++i)
        ASSERT_GE(rig.sent[i].at - rig.sent[i - 1].at, 18750us) << "frame " << i << " came too soon";
    // The line stays busy: 10 s carry 533 frames.
    EXPECT_GE(rig.sent.size(), 530u);
}

TEST(LineScheduleTest, AStopUnderFullLoadLeavesWithinAFrameTime) {
    std::vector<int> moving = camerasUpTo(60);
    LineRig rig;
    // The extra 3 ms put the stop in the middle of a frame. Frames start every 18.75 ms, one of
    // them at 6 s exactly, so the stop has to wait for the next start at 6.01875 s.
    rig.run(6s + 3ms, moving);
    const nanoseconds commanded = rig.elapsed();
    rig.command(1, "stop");
    // From here on the timer brings no refresh for camera 1; what is left to check is the one that
    // may already be waiting when the stop is queued.
    moving.erase(moving.begin());
    rig.run(2s, moving);

    // The stop is the only frame that is not a refresh. The check below starts from it, since
    // refreshes of camera 1 before the stop are in order.
    auto stop = std::find_if(rig.sent.begin(), rig.sent.end(), [](const Sent &frame) { return !frame.refresh; });
    ASSERT_NE(stop, rig.sent.end());
    EXPECT_EQ(stop->cause, "stop");
    EXPECT_LE(stop->at - commanded, 18750us);
    EXPECT_TRUE(std::none_of(stop, rig.sent.end(), [](const Sent &frame) {
        return frame.address == 1 && frame.refresh;
    })) << "a refresh of the stopped camera went out after its stop";
}

TEST(LineScheduleTest, TheLineFullNoticeGivesTheLoadAndTheLineOnce) {
    struct Case {
        const char *settings;
        int cameras;
        const char *notice;  // empty: the line carries them
        std::chrono::milliseconds interval = 500ms;
    };
    const Case cases[] = {
        {"9600,8N1", 26, ""},
        {"9600,8N1", 27,
         "line full: 27 cameras moving need 54 frames/s, 9600 baud carries 53; each is refreshed every 0.5 s"},
        {"9600,8N1", 60,
         "line full: 60 cameras moving need 120 frames/s, 9600 baud carries 53; each is refreshed every 1.1 s"},
        {"9600,7E2", 24, ""},
        {"9600,7E2", 25,
         "line full: 25 cameras moving need 50 frames/s, 9600 baud carries 48; each is refreshed every 0.5 s"},
        {"19200,8N1", 99,
         "line full: 99 cameras moving need 198 frames/s, 19200 baud carries 106; each is refreshed every 0.9 s"},
        {"300,8N1", 1,
         "line full: 1 camera moving needs 2 frames/s, 300 baud carries 1; each is refreshed every 0.6 s"},
        // 2000/700 frames/s, rounded
        {"300,8N1", 2, "line full: 2 cameras moving need 3 frames/s, 300 baud carries 1; each is refreshed every 1.2 s",
         700ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings + std::string(", ") + std::to_string(c.cameras) + " cameras");
        LineRig rig(c.settings, c.interval);
        rig.run(5s, camerasUpTo(c.cameras));
        if (*c.notice == '\0') {
            EXPECT_TRUE(rig.notices.empty()) << rig.notices.front();
            EXPECT_FALSE(rig.schedule().full());
        } else {
            EXPECT_EQ(rig.notices, std::vector<std::string>{c.notice});
            EXPECT_TRUE(rig.schedule().full());
        }
    }
}

TEST(LineScheduleTest, TheNoticeCountsEveryCameraOfTheFirstTick) {
    // The first tick brings the cameras one after another; the load is told
    // with all of them, not with the 27th that tipped it.
    LineRig rig;
    // This stretch holds only the tick at zero, and nothing may be told yet. The next run adds the
    // ticks at 500 ms and 1 s, after which the full count is known.
    rig.run(100ms, camerasUpTo(60));
    EXPECT_TRUE(rig.notices.empty());
    rig.run(1s, camerasUpTo(60));
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_EQ(rig.notices[0].rfind("line full: 60 cameras moving", 0), 0u) << rig.notices[0];
}

TEST(LineScheduleTest, TheNoticeCountsCamerasStartedOneAfterAnother) {
    // A script starts the cameras one frame after another, over more than
    // two ticks; the notice waits until all of them are moving.
    LineRig rig;
    // Sixty steps of 20 ms take 1.2 s and cross the ticks at 0, 500 ms and 1 s. Each tick
    // refreshes only the cameras commanded in earlier steps, so the load grows from tick to tick.
    for (int address = 1; address <= 60; ++address) {
        rig.command(address, "move");
        rig.run(20ms, camerasUpTo(address - 1));
    }
    rig.run(3s, camerasUpTo(60));
    // Exactly one notice: a smaller count told on the way up would make two.
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_EQ(rig.notices[0].rfind("line full: 60 cameras moving", 0), 0u) << rig.notices[0];
}

TEST(LineScheduleTest, RecoveryIsToldOnceAndALaterOverloadAgain) {
    LineRig rig;
    rig.run(3s, camerasUpTo(60));
    // The 40 stops alone take 40 x 18.75 ms = 750 ms of the line, so the run has to be long enough
    // for them to leave and for the 20 remaining cameras to be counted afresh.
    for (int address = 21; address <= 60; ++address) rig.command(address, "stop");
    rig.run(3s, camerasUpTo(20));
    // Thirty cameras need 60 frames/s and a round of 562.5 ms, told as 0.6 s, so the line is full
    // again and a new notice is due.
    rig.run(3s, camerasUpTo(30));
    EXPECT_EQ(rig.notices,
              (std::vector<std::string>{
                  "line full: 60 cameras moving need 120 frames/s, 9600 baud carries 53; each is refreshed every 1.1 s",
                  "line no longer full: 20 cameras moving need 40 frames/s, 9600 baud carries 53",
                  "line full: 30 cameras moving need 60 frames/s, 9600 baud carries 53; each is refreshed every 0.6 s",
              }));
}

// With no camera moving there is no load to give in figures, so this recovery has a wording of its
// own.
TEST(LineScheduleTest, RecoveryIsToldAlsoWhenEveryCameraStops) {
    LineRig rig;
    rig.run(2s, camerasUpTo(40));
    for (int address = 1; address <= 40; ++address) rig.command(address, "stop");
    rig.run(2s);
    ASSERT_TRUE(rig.schedule().empty());
    rig.command(1, "preset 1");  // the next frame the line sees
    rig.takeDue();
    ASSERT_EQ(rig.notices.size(), 2u);
    EXPECT_EQ(rig.notices[1], "line no longer full: every camera stopped");
    EXPECT_FALSE(rig.schedule().full());
}

TEST(LineScheduleTest, AWaitingFrameGivesWayOnlyToALaterFrameOfItsCameraAndAxis) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, std::string>> pushed;  // camera, data
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"a pan by a later pan", {{1, PAN_RIGHT}, {1, PAN_LEFT}}, {"@1 " + PAN_LEFT}},
        {"a pan by its stop", {{1, PAN_RIGHT}, {1, PAN_TILT_STOP}}, {"@1 " + PAN_TILT_STOP}},
        {"a stop by a later tilt", {{1, PAN_TILT_STOP}, {1, TILT_UP}}, {"@1 " + TILT_UP}},
        {"a zoom by its stop", {{1, ZOOM_IN}, {1, ZOOM_STOP}}, {"@1 " + ZOOM_STOP}},
        {"a zoom stop kept before a pan", {{1, ZOOM_STOP}, {1, PAN_RIGHT}}, {"@1 " + ZOOM_STOP, "@1 " + PAN_RIGHT}},
        {"a pan stop kept before a zoom", {{1, PAN_TILT_STOP}, {1, ZOOM_IN}}, {"@1 " + PAN_TILT_STOP, "@1 " + ZOOM_IN}},
        {"a zoom stop and a pan, then a newer pan",
         {{1, ZOOM_STOP}, {1, PAN_RIGHT}, {1, PAN_LEFT}},
         {"@1 " + ZOOM_STOP, "@1 " + PAN_LEFT}},
        {"an action between keeps the pan",
         {{1, PAN_RIGHT}, {1, PRESET_3}, {1, PAN_TILT_STOP}},
         {"@1 " + PAN_RIGHT, "@1 " + PRESET_3, "@1 " + PAN_TILT_STOP}},
        {"another camera's stop keeps the pan, and goes first",
         {{1, PAN_RIGHT}, {2, PAN_TILT_STOP}},
         {"@2 " + PAN_TILT_STOP, "@1 " + PAN_RIGHT}},
        {"a drive by a later drive", {{1, DRIVE_MINUS}, {1, DRIVE_STOP}}, {"@1 " + DRIVE_STOP}},
        {"an action between keeps the drive",
         {{1, DRIVE_MINUS}, {1, PRESET_3}, {1, DRIVE_STOP}},
         {"@1 " + DRIVE_MINUS, "@1 " + PRESET_3, "@1 " + DRIVE_STOP}},
        {"actions are never replaced", {{1, SWITCH_ON}, {1, SWITCH_ON}}, {"@1 " + SWITCH_ON, "@1 " + SWITCH_ON}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LineRig rig;
        ASSERT_TRUE(rig.busyLine());
        for (const auto &pushed : c.pushed) ASSERT_TRUE(rig.frame(pushed.first, pushed.second));
        rig.run(1s);
        std::vector<std::string> expected = {"@9 " + SWITCH_ON};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(causes(rig.sent), expected);
    }
}

TEST(LineScheduleTest, ActionsWaitAFewPerCameraAndPastThatAreRefused) {
    LineRig rig;
    ASSERT_TRUE(rig.busyLine());
    for (size_t i = 0; i < LineSchedule::MAX_WAITING_ACTIONS; ++i) ASSERT_TRUE(rig.frame(1, i % 2 ? MENU : PRESET_3));
    EXPECT_FALSE(rig.schedule().roomForAction(1));
    EXPECT_FALSE(rig.frame(1, PRESET_3)) << "one action past the limit";
    // Motion still goes, and other cameras have their own room.
    EXPECT_TRUE(rig.frame(1, PAN_TILT_STOP));
    EXPECT_TRUE(rig.schedule().roomForAction(2));
    EXPECT_TRUE(rig.frame(2, PRESET_3));
    rig.run(20ms);
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[1].address, 1);
    EXPECT_TRUE(rig.schedule().roomForAction(1)) << "room again once one has gone out";
    rig.run(1s);
    EXPECT_EQ(rig.sent.size(), 2 + LineSchedule::MAX_WAITING_ACTIONS + 1);
}

// Three frames come every 10 ms while the line takes one every 18.75 ms. The queue stays short
// because each new pan replaces the one its camera has waiting: at most three pans and the stop,
// four in all.
TEST(LineScheduleTest, AFloodOfMovesHoldsUpNoOtherCameraAndStaysBounded) {
    // Cameras 2 to 4 get a new pan every 10 ms, camera 1 a stop at 2 s.
    LineRig rig;
    size_t mostWaiting = 0;
    nanoseconds commanded{};
    for (int tick = 0; tick < 500; ++tick) {
        if (tick == 200) {
            commanded = rig.elapsed();
            rig.frame(1, PAN_TILT_STOP);
        }
        for (int camera = 2; camera <= 4; ++camera) rig.frame(camera, tick % 2 ? PAN_LEFT : PAN_RIGHT);
        mostWaiting = std::max(mostWaiting, rig.schedule().waiting());
        rig.run(10ms);
    }
    auto stop = std::find_if(rig.sent.begin(), rig.sent.end(), [](const Sent &frame) { return frame.address == 1; });
    ASSERT_NE(stop, rig.sent.end());
    // The four frame times are the rest of the frame on the line and one turn for each of the
    // three busy cameras.
    EXPECT_LE(stop->at - commanded, 4 * 18750us) << "a stop waits one frame time for each other busy camera at most";
    EXPECT_LE(mostWaiting, 4u);
}

TEST(LineScheduleTest, ClosingDropsRefreshesAndSendsStopsFirstInEachCamerasOrder) {
    LineRig rig;
    ASSERT_TRUE(rig.busyLine());
    rig.frame(1, PRESET_3);
    rig.frame(1, MENU);
    rig.frame(4, PAN_RIGHT, true);
    rig.frame(2, PAN_TILT_STOP);
    rig.frame(3, PRESET_3);
    rig.frame(3, ZOOM_STOP);
    rig.schedule().beginClosing();
    EXPECT_FALSE(rig.frame(5, PAN_RIGHT, true)) << "a refresh while closing";
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@9 " + SWITCH_ON, "@2 " + PAN_TILT_STOP, "@3 " + PRESET_3,
                                                          "@3 " + ZOOM_STOP, "@1 " + PRESET_3, "@1 " + MENU}));
    EXPECT_EQ(rig.schedule().camerasStoppedWhileClosing(), (std::vector<int>{2, 3}));
}

// A camera counts as moving from the move the line carried until a stop the line carried; a stop
// that was taken but lost changes nothing.
TEST(LineScheduleTest, WhatTheLineCarriedDecidesWhichCamerasAreLeftMoving) {
    LineRig rig;
    rig.frame(1, PAN_RIGHT);
    rig.frame(2, ZOOM_IN);
    rig.frame(3, TILT_UP);
    rig.frame(4, PAN_RIGHT);
    rig.run(1s);
    ASSERT_EQ(rig.schedule().camerasLeftMoving(), (std::vector<int>{1, 2, 3, 4}));
    rig.frame(3, PAN_TILT_STOP);  // reaches the line
    rig.run(1s);
    // Camera 1's and camera 2's stops are made but never reach the line.
    rig.carries = false;
    // These stops are taken from the queue like others, but the rig reports them as not sent, so
    // both cameras stay on the list.
    rig.frame(1, PAN_TILT_STOP);
    rig.frame(2, ZOOM_STOP);
    rig.run(1s);
    EXPECT_EQ(rig.schedule().camerasLeftMoving(), (std::vector<int>{1, 2, 4}));

    // At the end the stops the line did not carry go again, once each;
    // camera 4 was never sent a stop, so none is made up for it.
    rig.schedule().beginClosing();
    rig.carries = true;
    // Cleared so that the comparison below sees only what goes out at the end.
    rig.sent.clear();
    // Two, for cameras 1 and 2. The queue makes these stops itself and gives them the cause "stop
    // on exit".
    EXPECT_EQ(rig.schedule().queueMissingStops(), 2u);
    EXPECT_EQ(rig.schedule().queueMissingStops(), 0u) << "a stop already waiting is not queued twice";
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@1 stop on exit", "@2 stop on exit"}));
    EXPECT_EQ(rig.schedule().camerasLeftMoving(), std::vector<int>{4});
    // Still none, though camera 4 is left moving: only a stop that was asked for and lost is sent
    // again.
    EXPECT_EQ(rig.schedule().queueMissingStops(), 0u);
    // Camera 3 was stopped before the end.
    EXPECT_EQ(rig.schedule().camerasStoppedWhileClosing(), (std::vector<int>{1, 2}));
}

// Every camera pans, the line full of refreshes; each is then sent presets,
// and while they wait every camera is stopped at once: by stop all, or by
// the end of a run (a stop request). The stops go before every preset and
// refresh, one frame time each, and no preset follows its camera's stop.
TEST(LineScheduleTest, StoppingCamerasAtOnceDropsTheirWaitingFramesAndSendsEveryStopFirst) {
    struct Case {
        int cameras;
        int presetsEach;
        bool atTheEnd;
    };
    const Case cases[] = {{10, 1, false}, {10, 4, false}, {60, 1, false}, {60, 4, false}, {60, 4, true}};
    const nanoseconds frameTime = 18750us;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cameras) + " cameras, " + std::to_string(c.presetsEach) + " presets each" +
                     (c.atTheEnd ? ", at the end of the run" : ""));
        const std::vector<int> cameras = camerasUpTo(c.cameras);
        LineRig rig;
        for (int address : cameras) rig.frame(address, PAN_RIGHT);
        rig.run(3s + 7ms, cameras);
        for (int address : cameras)
            for (int i = 0; i < c.presetsEach; ++i) ASSERT_TRUE(rig.frame(address, PRESET_3));
        const nanoseconds stopped = rig.elapsed();
        const size_t sentBefore = rig.sent.size();
        rig.notices.clear();
        if (c.atTheEnd) rig.schedule().beginClosing();
        EXPECT_EQ(rig.stopNow(cameras, PAN_TILT_STOP), static_cast<size_t>(c.cameras * c.presetsEach));
        EXPECT_EQ(rig.notices,
                  std::vector<std::string>{"stop: " + std::to_string(c.cameras * c.presetsEach) +
                                           " waiting commands of " + std::to_string(c.cameras) + " cameras dropped"});
        rig.run(3s);

        const std::vector<Sent> after(rig.sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), rig.sent.end());
        ASSERT_EQ(after.size(), cameras.size()) << "only the stops go out";
        for (const Sent &frame : after) EXPECT_EQ(frame.cause, PAN_TILT_STOP);
        // The line may still carry the frame before: the first stop is on it
        // within two frame times, the last within one more for each camera.
        EXPECT_LE(after.front().at + frameTime - stopped, 2 * frameTime);
        EXPECT_LE(after.back().at + frameTime - stopped, (c.cameras + 1) * frameTime);
        EXPECT_TRUE(rig.schedule().camerasLeftMoving().empty());
    }
}

TEST(LineScheduleTest, AScriptsStopKeepsItsCamerasOrderAndGoesBeforeOtherCameras) {
    for (const std::string &stop : {PAN_TILT_STOP, ZOOM_STOP, DRIVE_STOP}) {
        SCOPED_TRACE(stop);
        LineRig rig;
        ASSERT_TRUE(rig.busyLine());
        for (int address = 2; address <= 4; ++address) rig.frame(address, PRESET_3);
        rig.frame(1, PRESET_3);
        rig.frame(1, stop);
        EXPECT_TRUE(rig.notices.empty()) << "nothing dropped";
        rig.run(1s);
        EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@9 " + SWITCH_ON, "@1 " + PRESET_3, "@1 " + stop,
                                                              "@2 " + PRESET_3, "@3 " + PRESET_3, "@4 " + PRESET_3}));
    }
}

TEST(LineScheduleTest, StoppingAtOnceKeepsTheStopsWaitingAndTouchesNoOtherCamera) {
    LineRig rig;
    ASSERT_TRUE(rig.busyLine());
    rig.frame(2, PRESET_3);
    rig.frame(2, ZOOM_STOP);
    rig.frame(1, PAN_RIGHT);
    rig.frame(1, PRESET_3);
    rig.frame(1, ZOOM_STOP);
    rig.frame(1, MENU);
    rig.frame(3, PAN_RIGHT, true);
    // Camera 1's pan/tilt is made to stop; its zoom stop, already waiting,
    // goes first with it.
    EXPECT_EQ(rig.stopNow({1, 3}, PAN_TILT_STOP), 3u);
    EXPECT_EQ(rig.notices, std::vector<std::string>{"stop: 3 waiting commands of camera 1 dropped"});
    rig.run(1s);
    EXPECT_EQ(causes(rig.sent), (std::vector<std::string>{"@9 " + SWITCH_ON, "@1 " + ZOOM_STOP, "@3 " + PAN_TILT_STOP,
                                                          "@1 " + PAN_TILT_STOP, "@2 " + PRESET_3, "@2 " + ZOOM_STOP}));
    EXPECT_EQ(rig.schedule().clearForStop({1, 2, 3}), 0u);
}

TEST(LineScheduleTest, TheDriveIsOnTheLinesRecordLikeTheOtherAxes) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, bool>> frames;  // data, carried
        bool leftMoving;
        std::vector<std::string> sentAtTheEnd;
    };
    const Case cases[] = {
        {"a drive", {{DRIVE_MINUS, true}}, true, {}},
        {"a drive and its stop", {{"9034000", true}, {DRIVE_STOP, true}}, false, {}},
        {"a stop the line did not carry", {{DRIVE_MINUS, true}, {DRIVE_STOP, false}}, false, {"@1 stop on exit"}},
        {"a drive after its stop", {{DRIVE_STOP, true}, {DRIVE_MINUS, true}}, false, {"@1 stop on exit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LineRig rig;
        for (const auto &frame : c.frames) {
            rig.carries = frame.second;
            rig.frame(1, frame.first);
            rig.run(100ms);
        }
        rig.carries = true;
        rig.sent.clear();
        rig.schedule().beginClosing();
        rig.schedule().queueMissingStops();
        rig.run(1s);
        EXPECT_EQ(causes(rig.sent), c.sentAtTheEnd);
        EXPECT_EQ(rig.schedule().camerasLeftMoving(), c.leftMoving ? std::vector<int>{1} : std::vector<int>{});
    }
}

// The notice counts only the cameras that lost frames (one whose stop alone
// waited lost none), and a single frame is a single command.
TEST(LineScheduleTest, TheDropNoticeCountsWhatWasLostAndByWhom) {
    LineRig rig;
    ASSERT_TRUE(rig.busyLine());
    rig.frame(1, PRESET_3);
    rig.frame(2, ZOOM_STOP);
    EXPECT_EQ(rig.stopNow({1, 2}, PAN_TILT_STOP), 1u);
    EXPECT_EQ(rig.notices, std::vector<std::string>{"stop: 1 waiting command of camera 1 dropped"});
}

// A stop the writer has taken and not yet reported on is on its way: the
// end does not queue it again.
TEST(LineScheduleTest, AStopOnItsWayIsNotQueuedAgainAtTheEnd) {
    LineRig rig;
    rig.frame(1, PAN_RIGHT);
    rig.run(100ms);
    rig.frame(1, PAN_TILT_STOP);
    rig.advance(100ms);
    ASSERT_TRUE(rig.schedule().takeDue().has_value());
    rig.schedule().beginClosing();
    EXPECT_EQ(rig.schedule().queueMissingStops(), 0u);
    rig.schedule().sendEnded(true);
    EXPECT_TRUE(rig.schedule().empty());
    EXPECT_TRUE(rig.schedule().camerasLeftMoving().empty());
}

}  // namespace
