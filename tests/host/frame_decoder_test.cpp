// The decoder reads frames that the module itself produced: each request's
// last frame must decode to what the request meant.
#include <functional>

#include "frame_decoder.h"
#include "module_frames.h"

namespace {

struct Request {
    const char *what;
    std::function<void(const ModuleApi &, DriverInstance *)> call;
    FrameKind kind;
    const char *meaning;
};

DecodedFrame decode(const Frame &frame) { return decodeFrame(frame.data(), frame.size()); }

class FrameDecoderTest : public ModuleFrames {};

TEST_F(FrameDecoderTest, DecodesEveryKindOfFrameTheModuleSends) {
    const Request requests[] = {
        {"pan right", [](auto &m, auto *i) { m.movePtz(i, 300, 0, 0); }, FrameKind::Motion, "pan right step 4"},
        {"pan left, tilt up",
         [](auto &m, auto *i) { m.movePtz(i, -300, 300, 0); },
         FrameKind::Motion,
         "pan left step 4, tilt up step 4"},
        {"tilt down", [](auto &m, auto *i) { m.movePtz(i, 0, -100, 0); }, FrameKind::Motion, "tilt down step 3"},
        {"fastest right and down",
         [](auto &m, auto *i) { m.movePtz(i, 20000, -20000, 0); },
         FrameKind::Motion,
         "pan right step 15, tilt down step 15"},
        {"pan/tilt stop",
         [](auto &m, auto *i) {
             m.movePtz(i, 300, 0, 0);
             m.movePtz(i, 0, 0, 0);
         },
         FrameKind::MotionStop, "pan/tilt stop"},
        {"zoom in", [](auto &m, auto *i) { m.movePtz(i, 0, 0, 5); }, FrameKind::Zoom, "zoom in speed 3"},
        {"zoom out", [](auto &m, auto *i) { m.movePtz(i, 0, 0, -5); }, FrameKind::Zoom, "zoom out speed 3"},
        {"zoom stop",
         [](auto &m, auto *i) {
             m.movePtz(i, 0, 0, 5);
             m.movePtz(i, 0, 0, 0);
         },
         FrameKind::ZoomStop, "zoom stop"},
        {"drive +", [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_DRIVE, 5); }, FrameKind::Drive, "drive +"},
        {"drive -", [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_DRIVE, -5); }, FrameKind::Drive, "drive -"},
        {"drive stop", [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_DRIVE, 0); }, FrameKind::Drive, "drive stop"},
        {"switch on", [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_SWITCH_ON, 0); }, FrameKind::SwitchOn, "switch on"},
        {"preset 10", [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_PRESET, 10); }, FrameKind::Preset, "preset 10"},
        {"preset 64", [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_PRESET, 64); }, FrameKind::Preset, "preset 64"},
        {"preset 1 + 100",
         [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_PRESET_PLUS_100, 1); },
         FrameKind::Preset, "preset 1 + 100"},
        {"preset 64 + 100",
         [](auto &m, auto *i) { m.execute(i, KVDLL_CMD_PRESET_PLUS_100, 64); },
         FrameKind::Preset, "preset 64 + 100"},
        {"menu opens", [](auto &m, auto *i) { m.handleEvent(i, "OPEN_CLOSE_MENU", "press"); }, FrameKind::Button,
         "button OPEN_CLOSE_MENU (open)"},
        {"menu closes",
         [](auto &m, auto *i) {
             m.handleEvent(i, "OPEN_CLOSE_MENU", "press");
             m.handleEvent(i, "OPEN_CLOSE_MENU", "press");
         },
         FrameKind::Button, "button OPEN_CLOSE_MENU (close)"},
        {"special menu", [](auto &m, auto *i) { m.handleEvent(i, "OPEN_MENU_S", "press"); }, FrameKind::Button,
         "button OPEN_MENU_S"},
        {"OK", [](auto &m, auto *i) { m.handleEvent(i, "OK", "press"); }, FrameKind::Button, "button OK"},
        {"NORTH", [](auto &m, auto *i) { m.handleEvent(i, "NORTH", "press"); }, FrameKind::Button, "button NORTH"},
        {"SOUTH", [](auto &m, auto *i) { m.handleEvent(i, "SOUTH", "press"); }, FrameKind::Button, "button SOUTH"},
        {"WEST", [](auto &m, auto *i) { m.handleEvent(i, "WEST", "press"); }, FrameKind::Button, "button WEST"},
        {"EAST", [](auto &m, auto *i) { m.handleEvent(i, "EAST", "press"); }, FrameKind::Button, "button EAST"},
    };
    for (const Request &request : requests) {
        SCOPED_TRACE(request.what);
        sent().clear();
        request.call(api(), camera());
        ASSERT_FALSE(sent().empty());
        DecodedFrame frame = decode(lastFrame());
        EXPECT_EQ(frame.kind, request.kind);
        EXPECT_EQ(frame.meaning, std::string("camera 01: ") + request.meaning);
    }
}

TEST_F(FrameDecoderTest, FieldsComeFromTheBytes) {
    DriverInstance *instance = camera("<p><parameter name='address'>42</parameter></p>");
    api().movePtz(instance, -3000, 50, 0);
    DecodedFrame motion = decode(lastFrame());
    EXPECT_EQ(motion.address, "42");
    EXPECT_EQ(motion.panDirection, -1);
    EXPECT_EQ(motion.tiltDirection, 1);
    EXPECT_EQ(motion.panStep, 8);
    EXPECT_EQ(motion.tiltStep, 2);

    api().execute(instance, KVDLL_CMD_PRESET_PLUS_100, 5);
    DecodedFrame preset = decode(lastFrame());
    EXPECT_EQ(preset.presetCode, 105);
    EXPECT_EQ(preset.presetNumber, 5);
    EXPECT_TRUE(preset.presetPlus100);
}

TEST_F(FrameDecoderTest, DamagedFramesAreMalformedAndStrangeDataUnknown) {
    api().execute(camera(), KVDLL_CMD_PRESET, 5);
    const Frame good = lastFrame();
    struct Damage {
        const char *what;
        std::function<void(Frame &)> change;
        FrameKind kind;
        const char *meaning;
    };
    const Damage damages[] = {
        {"one byte short", [](Frame &f) { f.pop_back(); }, FrameKind::Malformed, "malformed frame: 17 bytes, a frame has 18"},
        {"one byte long", [](Frame &f) { f.push_back(0x03); }, FrameKind::Malformed, "malformed frame: 19 bytes, a frame has 18"},
        {"no STX", [](Frame &f) { f[0] = 'X'; }, FrameKind::Malformed, "malformed frame: does not start with STX"},
        {"no ETX", [](Frame &f) { f[17] = 'X'; }, FrameKind::Malformed, "malformed frame: does not end with ETX"},
        {"header", [](Frame &f) { f[6] = 'H'; }, FrameKind::Malformed, "malformed frame: header is not AD..;GC7:"},
        {"control byte", [](Frame &f) { f[12] = 0x01; }, FrameKind::Malformed, "malformed frame: control byte inside the frame"},
        {"unknown data", [](Frame &f) { f[10] = '7'; }, FrameKind::Unknown, "camera 01: unknown data 7030005"},
        {"preset code out of range", [](Frame &f) { f[15] = '5'; f[16] = '0'; }, FrameKind::Unknown,
         "camera 01: unknown data 9030050"},
        {"lower-case hex", [](Frame &f) { f[16] = 'a'; }, FrameKind::Unknown, "camera 01: unknown data 903000a"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        Frame frame = good;
        damage.change(frame);
        DecodedFrame decoded = decode(frame);
        EXPECT_EQ(decoded.kind, damage.kind);
        EXPECT_EQ(decoded.meaning, damage.meaning);
    }
}

}  // namespace
