// The cameras as the host calls them, on a line that records what it is
// given: an action the line has no room for is refused before the module is
// called, so the module stays as it was; motion and the refresh always go.
// A stop now clears the line of the cameras' frames before it stops them.
#include "session/camera_set.h"

#include <functional>
#include <string>
#include <vector>

#include "module_frames.h"

namespace {

std::string dataOf(const LineFrame &frame) { return std::string(frame.bytes.begin() + 10, frame.bytes.begin() + 17); }

class RecordingLine : public FrameQueue {
public:
    bool push(LineFrame frame) override {
        events.push_back("@" + std::to_string(frame.address) + " " + dataOf(frame) + " " + frame.cause +
                         (frame.stopNow ? " (now)" : ""));
        frames.push_back(std::move(frame));
        return true;
    }
    bool roomForAction(int) const override { return room; }
    size_t clearForStop(const std::vector<int> &addresses) override {
        std::string event = "clear";
        for (int address : addresses) event += " @" + std::to_string(address);
        events.push_back(event);
        return 0;
    }
    std::vector<LineFrame> frames;
    std::vector<std::string> events;  // every frame pushed and every clear, in order
    bool room = true;
};

class CameraSetTest : public ModuleFrames {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cameras.open({{1, "<parameters><parameter name='address'>1</parameter></parameters>"},
                                  {2, "<parameters><parameter name='address'>2</parameter></parameters>"}},
                                 error))
            << error;
    }
    RecordingLine line;
    CameraSet cameras{api(), line};
};

TEST_F(CameraSetTest, ALineWithoutRoomRefusesActionsBeforeTheModuleIsCalled) {
    line.room = false;
    struct Row {
        const char *what;
        std::function<CameraCall()> call;
        bool busy;
        const char *sent;  // the frame's data, or empty for none
    };
    const Row rows[] = {
        {"a move", [&] { return cameras.move(1, 300, 0, 0); }, false, "9028C40"},
        {"the refresh", [&] { return cameras.execute(1, KVDLL_CMD_REFRESH, 0); }, false, "9028C40"},
        {"a drive", [&] { return cameras.execute(1, KVDLL_CMD_DRIVE, -5); }, false, "9034004"},
        {"a button", [&] { return cameras.press(1, "OPEN_CLOSE_MENU"); }, true, ""},
        {"a preset", [&] { return cameras.execute(1, KVDLL_CMD_PRESET, 5); }, true, ""},
        {"a switch", [&] { return cameras.execute(1, KVDLL_CMD_SWITCH_ON, 0); }, true, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        line.frames.clear();
        EXPECT_EQ(row.call().lineBusy, row.busy);
        ASSERT_EQ(line.frames.size(), *row.sent == '\0' ? 0u : 1u);
        if (*row.sent != '\0') EXPECT_EQ(dataOf(line.frames[0]), row.sent);
    }
    // The refused press left the menu closed: the next one opens it.
    line.room = true;
    line.frames.clear();
    EXPECT_FALSE(cameras.press(1, "OPEN_CLOSE_MENU").lineBusy);
    ASSERT_EQ(line.frames.size(), 1u);
    EXPECT_EQ(dataOf(line.frames[0]), "0021940");
}

TEST_F(CameraSetTest, StopNowClearsTheLineThenStopsEveryMotionOfItsCamerasOnly) {
    struct Row {
        const char *what;
        std::function<void()> before;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"at rest", [] {}, {"clear @1"}},
        {"a pan", [&] { cameras.move(1, 300, 0, 0); }, {"clear @1", "@1 9028100 stop all (now)"}},
        {"a zoom", [&] { cameras.move(1, 0, 0, 5); }, {"clear @1", "@1 9028000 stop all (now)"}},
        {"a drive", [&] { cameras.execute(1, KVDLL_CMD_DRIVE, -5); }, {"clear @1", "@1 9034008 stop all (now)"}},
        {"a drive already stopped",
         [&] {
             cameras.execute(1, KVDLL_CMD_DRIVE, 5);
             cameras.execute(1, KVDLL_CMD_DRIVE, 0);
         },
         {"clear @1"}},
        {"a pan and a drive",
         [&] {
             cameras.execute(1, KVDLL_CMD_DRIVE, 5);
             cameras.move(1, 0, -100, 0);
         },
         {"clear @1", "@1 9028100 stop all (now)", "@1 9034008 stop all (now)"}},
        {"another camera's motion",
         [&] {
             cameras.move(2, 300, 0, 0);
             cameras.execute(2, KVDLL_CMD_DRIVE, 5);
         },
         {"clear @1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.before();
        line.events.clear();
        cameras.stopNow({1}, "stop all");
        EXPECT_EQ(line.events, row.events);
        cameras.stopAll("reset");  // the next row starts at rest
    }
}

TEST_F(CameraSetTest, StopAllStopsEveryCameraAndLaterCallsAreNotMarked) {
    cameras.move(1, 300, 0, 0);
    cameras.execute(2, KVDLL_CMD_DRIVE, -5);
    line.events.clear();
    cameras.stopAll("stop on exit");
    cameras.move(1, 300, 0, 0);
    EXPECT_EQ(line.events, (std::vector<std::string>{"clear @1 @2", "@1 9028100 stop on exit (now)",
                                                     "@2 9034008 stop on exit (now)", "@1 9028C40 "}));
}

}  // namespace
