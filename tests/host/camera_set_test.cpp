// The cameras as the host calls them, on a line that records what it is
// given: an action the line has no room for is refused before the module is
// called, so the module stays as it was; motion and the refresh always go.
#include "session/camera_set.h"

#include <functional>

#include "module_frames.h"

namespace {

class RecordingLine : public FrameQueue {
public:
    bool push(LineFrame frame) override {
        frames.push_back(std::move(frame));
        return true;
    }
    bool roomForAction(int) const override { return room; }
    std::vector<LineFrame> frames;
    bool room = true;
};

std::string dataOf(const LineFrame &frame) { return std::string(frame.bytes.begin() + 10, frame.bytes.begin() + 17); }

class CameraSetTest : public ModuleFrames {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cameras.open({{1, "<parameters><parameter name='address'>1</parameter></parameters>"}}, error))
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

}  // namespace
