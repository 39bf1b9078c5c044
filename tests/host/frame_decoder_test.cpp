// The decoder gives a meaning to exactly the data characters the camera's
// frames define, and to nothing else; it agrees with the frames the module
// itself sends.
#include <functional>
#include <regex>

#include "announced_buttons.h"
#include "frames/frame_decoder.h"
#include "module_frames.h"

// Has to be one zero-terminated string, because the golden table test copies it into a std::string
// by its pointer alone.
extern "C" const char KVDLL_GOLDEN_TABLE[];  // generated from tests/golden/cases.golden

namespace {

// Builds 18 bytes when given a two-character address and seven data characters: STX, "AD", the
// address, ";GC7:", the data, ETX. The literal is split after \x02 because A and D are hex digits
// and would otherwise be read as part of the escape. Neither length is checked here, so a wrong
// one gives a malformed frame.
Frame frameOf(const std::string &address, const std::string &data) {
    std::string text = "\x02"
                       "AD" +
                       address + ";GC7:" + data + "\x03";
    return Frame(text.begin(), text.end());
}

DecodedFrame decode(const Frame &frame) { return decodeFrame(frame.data(), frame.size()); }

TEST(FrameDecoder, DataCharactersAndTheirMeaning) {
    // The meaning leaves out the "camera 01: " prefix, which the loop adds before comparing.
    struct Row {
        const char *data;
        FrameKind kind;
        const char *meaning;
    };
    // In the 9028 rows the fifth character picks the direction and the last two are the pan and
    // tilt steps in hex: 9028DFF is right and down, 15 each. A step on an axis that does not move
    // makes the data unknown, as in 9028A10, and so do lower-case digits. In the 9030 rows the
    // number is hex too: 40 is preset 64, 65 is 101 and so preset 1 + 100, A4 is 164 and so preset
    // 64 + 100. The rows with 00, 41, 64 and A5 stand just outside those ranges.
    const Row rows[] = {
        // pan and tilt: positive pan is shown as right, positive tilt as up
        {"9028C40", FrameKind::Motion, "pan right step 4"},
        {"9028840", FrameKind::Motion, "pan left step 4"},
        {"9028A02", FrameKind::Motion, "tilt up step 2"},
        {"9028E03", FrameKind::Motion, "tilt down step 3"},
        {"9028944", FrameKind::Motion, "pan left step 4, tilt up step 4"},
        {"9028F44", FrameKind::Motion, "pan left step 4, tilt down step 4"},
        {"9028B44", FrameKind::Motion, "pan right step 4, tilt up step 4"},
        {"9028DFF", FrameKind::Motion, "pan right step 15, tilt down step 15"},
        {"9028C00", FrameKind::Motion, "pan right step 0"},
        {"9028BF0", FrameKind::Motion, "pan right step 15, tilt up step 0"},
        {"9028100", FrameKind::MotionStop, "pan/tilt stop"},
        // zoom: the frames carry no speed
        {"9023000", FrameKind::Zoom, "zoom in"},
        {"9027000", FrameKind::Zoom, "zoom out"},
        {"9028000", FrameKind::ZoomStop, "zoom stop"},
        // numbered commands
        {"9034000", FrameKind::Drive, "drive +"},
        {"9034004", FrameKind::Drive, "drive -"},
        {"9034008", FrameKind::Drive, "drive stop"},
        {"9030057", FrameKind::SwitchOn, "switch on"},
        {"9030001", FrameKind::Preset, "preset 1"},
        {"9030040", FrameKind::Preset, "preset 64"},
        {"9030065", FrameKind::Preset, "preset 1 + 100"},
        {"90300A4", FrameKind::Preset, "preset 64 + 100"},
        // buttons
        {"0021940", FrameKind::Button, "button OPEN_CLOSE_MENU (open)"},
        {"0021941", FrameKind::Button, "button OPEN_CLOSE_MENU (close)"},
        {"002194C", FrameKind::Button, "button OPEN_MENU_S"},
        {"002194A", FrameKind::Button, "button OK"},
        {"0021942", FrameKind::Button, "button NORTH"},
        {"0021944", FrameKind::Button, "button SOUTH"},
        {"0021945", FrameKind::Button, "button WEST"},
        {"0021943", FrameKind::Button, "button EAST"},
        // data no frame defines
        {"9020000", FrameKind::Unknown, "unknown data 9020000"},
        {"9021000", FrameKind::Unknown, "unknown data 9021000"},
        {"9034005", FrameKind::Unknown, "unknown data 9034005"},
        {"9028105", FrameKind::Unknown, "unknown data 9028105"},
        {"9028A10", FrameKind::Unknown, "unknown data 9028A10"},
        {"9028C04", FrameKind::Unknown, "unknown data 9028C04"},
        {"9028c40", FrameKind::Unknown, "unknown data 9028c40"},
        {"9028G40", FrameKind::Unknown, "unknown data 9028G40"},
        {"9030000", FrameKind::Unknown, "unknown data 9030000"},
        {"9030041", FrameKind::Unknown, "unknown data 9030041"},
        {"9030064", FrameKind::Unknown, "unknown data 9030064"},
        {"90300A5", FrameKind::Unknown, "unknown data 90300A5"},
        {"903000a", FrameKind::Unknown, "unknown data 903000a"},
        {"0021946", FrameKind::Unknown, "unknown data 0021946"},
        {"7030005", FrameKind::Unknown, "unknown data 7030005"},
        {"9023001", FrameKind::Unknown, "unknown data 9023001"},
        {"9027100", FrameKind::Unknown, "unknown data 9027100"},
        // the printable ends: blank and tilde are data, not control bytes
        {"902 000", FrameKind::Unknown, "unknown data 902 000"},
        {"902~000", FrameKind::Unknown, "unknown data 902~000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.data);
        DecodedFrame frame = decode(frameOf("01", row.data));
        EXPECT_EQ(frame.kind, row.kind);
        EXPECT_EQ(frame.meaning, std::string("camera 01: ") + row.meaning);
        // The seven characters are kept as they came even when the kind is Unknown, so a reader of
        // the result can still see them.
        EXPECT_EQ(frame.data, row.data);
    }
}

TEST(FrameDecoder, TheAddressFieldIsTwoDigitsOrAMinusAndADigit) {
    // The data is a valid button in every row, so the address alone decides the outcome. A bad
    // address is quoted unchanged, which is why " 1" shows two blanks in its text.
    const std::pair<const char *, const char *> rows[] = {
        {"01", "camera 01: button OK"},
        {"99", "camera 99: button OK"},
        {"-0", "camera -0: button OK"},
        {"x1", "unknown address x1, data 002194A"},
        {"1-", "unknown address 1-, data 002194A"},
        {" 1", "unknown address  1, data 002194A"},
    };
    for (const auto &[address, meaning] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(decode(frameOf(address, "002194A")).meaning, meaning);
    }
}

// What the checking module leaves in a frame copy after send returns: on the
// line it is a host that wrote a buffer it should not have kept.
TEST(FrameDecoder, NamesTheKeptBufferPatternAndOnlyIt) {
    // The pattern is as long as a frame: STX, 16 characters, ETX. Its length and ends therefore
    // cannot tell it from a frame, only the text between them. The other two rows change one byte
    // each, the last letter and the ETX, and must fall back to Malformed.
    const std::pair<std::string, FrameKind> rows[] = {
        {"\x02HOST KEPT BUFFER\x03", FrameKind::KeptBuffer},
        {"\x02HOST KEPT BUFFEX\x03", FrameKind::Malformed},
        {"\x02HOST KEPT BUFFER!", FrameKind::Malformed},
    };
    for (const auto &[bytes, kind] : rows) {
        SCOPED_TRACE(bytes);
        DecodedFrame decoded = decode(Frame(bytes.begin(), bytes.end()));
        EXPECT_EQ(decoded.kind, kind);
        // Checked in both directions: the sentence must appear for this kind and must not appear
        // for the malformed rows.
        EXPECT_EQ(decoded.meaning == "the host kept the frame buffer after send returned",
                  kind == FrameKind::KeptBuffer);
    }
}

TEST(FrameDecoder, KnowsEveryFrameOfTheGoldenTable) {
    const std::string table = KVDLL_GOLDEN_TABLE;
    // Captures the two address characters and the seven data characters. STX and ETX are not
    // matched, as frameOf puts them back around the captured text.
    const std::regex frame("AD(..);GC7:(.......)");
    int frames = 0;
    // The iterator refers to both the table and the regex, so these have to be named objects that
    // outlive the loop.
    for (std::sregex_iterator it(table.begin(), table.end(), frame), end; it != end; ++it, ++frames) {
        DecodedFrame decoded = decode(frameOf((*it)[1], (*it)[2]));
        EXPECT_NE(decoded.kind, FrameKind::Unknown) << it->str();
        EXPECT_NE(decoded.kind, FrameKind::Malformed) << it->str();
    }
    // If the table's format changed and nothing matched, the loop would check nothing and the test
    // would pass. This count prevents that.
    EXPECT_GT(frames, 0);
}

// Gives the tests that need the module a suite name of their own, because GoogleTest does not let
// TEST and TEST_F with different fixtures share one.
class FrameDecoderTest : public ModuleFrames {};

TEST_F(FrameDecoderTest, FieldsComeFromTheBytes) {
    DriverInstance *instance = camera("<p><parameter name='address'>42</parameter></p>");
    // The sign of a speed becomes the direction and its size the step: -3000 is read back as left
    // with step 8, 50 as up with step 2.
    api().movePtz(instance, -3000, 50, 0);
    DecodedFrame motion = decode(lastFrame());
    EXPECT_EQ(motion.address, "42");
    EXPECT_EQ(motion.panDirection, -1);
    EXPECT_EQ(motion.tiltDirection, 1);
    EXPECT_EQ(motion.panStep, 8);
    EXPECT_EQ(motion.tiltStep, 2);

    api().execute(instance, KVDLL_CMD_PRESET_PLUS_100, 5);
    DecodedFrame preset = decode(lastFrame());
    // The number stays 5 and the added 100 shows only in the flag, although the data carries the
    // sum: 105, or 69 in hex.
    EXPECT_EQ(preset.presetNumber, 5);
    EXPECT_TRUE(preset.presetPlus100);
}

TEST_F(FrameDecoderTest, DamagedFramesAreMalformed) {
    api().execute(camera(), KVDLL_CMD_PRESET, 5);
    const Frame good = lastFrame();
    struct Damage {
        const char *what;
        std::function<void(Frame &)> change;
        const char *meaning;
    };
    // Positions in the 18 bytes: 0 is STX, 1 to 9 the header with the address at 3 and 4, 10 to 16
    // the data, 17 ETX. The header and the data are each damaged at their last byte as well, to
    // catch a check that stops one short. Dropping the last byte also removes the ETX, yet the
    // length is what must be reported.
    const Damage damages[] = {
        {"one byte short", [](Frame &f) { f.pop_back(); }, "malformed frame: 17 bytes, a frame has 18"},
        {"one byte long", [](Frame &f) { f.push_back(0x03); }, "malformed frame: 19 bytes, a frame has 18"},
        {"no STX", [](Frame &f) { f[0] = 'X'; }, "malformed frame: does not start with STX"},
        {"no ETX", [](Frame &f) { f[17] = 'X'; }, "malformed frame: does not end with ETX"},
        {"header", [](Frame &f) { f[6] = 'H'; }, "malformed frame: header is not AD..;GC7:"},
        {"header's last character", [](Frame &f) { f[9] = ';'; }, "malformed frame: header is not AD..;GC7:"},
        {"control byte", [](Frame &f) { f[12] = 0x01; }, "malformed frame: control byte inside the frame"},
        {"control byte last before ETX", [](Frame &f) { f[16] = 0x1b; },
         "malformed frame: control byte inside the frame"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        // The damage is done to a copy, so each case differs from a good frame in one way only.
        Frame frame = good;
        damage.change(frame);
        DecodedFrame decoded = decode(frame);
        EXPECT_EQ(decoded.kind, FrameKind::Malformed);
        EXPECT_EQ(decoded.meaning, damage.meaning);
    }
}

}  // namespace

// Every kind of frame the module makes, read back by the decoder: the two
// must agree on every word of the camera's language, whichever of them
// changes.
class ModuleToDecoder : public ModuleFrames {
protected:
    // Clearing the list afterwards ties each result to the call just before it: a call that sends
    // nothing fails here instead of passing on an older frame. It has to be called after every
    // step that sends, even when the result is not needed.
    DecodedFrame last() {
        EXPECT_FALSE(sent().empty());
        DecodedFrame decoded = decode(lastFrame());
        EXPECT_EQ(decoded.address, "42") << decoded.meaning;
        sent().clear();
        return decoded;
    }
    // Created while the fixture is constructed, once its ModuleFrames base exists. GoogleTest
    // builds a new fixture for each test, so no motion or menu state carries over.
    DriverInstance *instance = camera("<p><parameter name='address'>42</parameter></p>");
};

TEST_F(ModuleToDecoder, EveryDirectionAndEverySpeedStep) {
    for (int panSign = -1; panSign <= 1; ++panSign) {
        for (int tiltSign = -1; tiltSign <= 1; ++tiltSign) {
            // Both signs at zero mean a stop, not a direction, which leaves eight directions to
            // check.
            if (panSign == 0 && tiltSign == 0) continue;
            api().movePtz(instance, panSign * 3000, tiltSign * 3000, 0);
            DecodedFrame motion = last();
            EXPECT_EQ(motion.kind, FrameKind::Motion) << motion.data;
            EXPECT_EQ(motion.panDirection, panSign) << motion.data;
            EXPECT_EQ(motion.tiltDirection, tiltSign) << motion.data;
            // Stopping after each direction lets the next one start from rest and checks the stop
            // frame eight times over.
            api().movePtz(instance, 0, 0, 0);
            EXPECT_EQ(last().kind, FrameKind::MotionStop);
        }
    }
    // Each axis alone over the whole speed range: the steps the decoder reads
    // rise with the speed and reach every one of the sixteen.
    for (bool pan : {true, false}) {
        int previous = 0;
        // Starts afresh for each axis, so steps reached by pan cannot stand in for steps tilt
        // misses.
        bool reached[16] = {};
        for (int speed = 1; speed <= KVDLL_SPEED_MAX; ++speed) {
            api().movePtz(instance, pan ? speed : 0, pan ? 0 : speed, 0);
            DecodedFrame motion = last();
            ASSERT_EQ(motion.kind, FrameKind::Motion) << motion.data;
            const int step = pan ? motion.panStep : motion.tiltStep;
            // Neighbouring speeds may share a step, but a higher speed must not give a lower one.
            ASSERT_GE(step, previous) << "speed " << speed;
            ASSERT_EQ(pan ? motion.tiltStep : motion.panStep, 0);
            reached[step] = true;
            previous = step;
        }
        // Rising steps alone could still skip some. Step 0 has to be reached too: the slowest
        // speeds move with step 0, which is a motion frame and not a stop.
        for (int step = 0; step < 16; ++step) EXPECT_TRUE(reached[step]) << "step " << step;
    }
}

TEST_F(ModuleToDecoder, RefreshZoomDriveSwitchAndPresets) {
    api().movePtz(instance, -700, 0, 0);
    const std::string motion = last().data;
    // A refresh sends the current motion again and still returns KVDLL_NOT_HANDLED, so the return
    // value does not tell whether a frame went out.
    EXPECT_EQ(api().execute(instance, KVDLL_CMD_REFRESH, 0), KVDLL_NOT_HANDLED);
    EXPECT_EQ(last().data, motion);
    // Ends the pan before the zoom checks, and last() takes the stop frame off the list.
    api().movePtz(instance, 0, 0, 0);
    last();

    // The first field is the zoom speed in one loop and the drive command's parameter in the
    // other.
    struct Row {
        int32_t zoom;
        int direction;
    };
    for (const Row &row : {Row{1, 1}, Row{-1, -1}}) {
        api().movePtz(instance, 0, 0, row.zoom);
        DecodedFrame zoom = last();
        EXPECT_EQ(zoom.kind, FrameKind::Zoom);
        EXPECT_EQ(zoom.direction, row.direction);
        api().movePtz(instance, 0, 0, 0);
        // With pan and tilt at rest, the same all-zero call that stopped the pan above gives a
        // zoom stop here, because zoom is what was running.
        EXPECT_EQ(last().kind, FrameKind::ZoomStop);
    }
    // Just the sign of the parameter reaches the frame: 5 reads back as 1, -5 as -1, and 0 is the
    // drive stop.
    for (const Row &row : {Row{5, 1}, Row{-5, -1}, Row{0, 0}}) {
        api().execute(instance, KVDLL_CMD_DRIVE, row.zoom);
        DecodedFrame drive = last();
        EXPECT_EQ(drive.kind, FrameKind::Drive);
        EXPECT_EQ(drive.direction, row.direction);
    }
    api().execute(instance, KVDLL_CMD_SWITCH_ON, 0);
    EXPECT_EQ(last().kind, FrameKind::SwitchOn);
    for (int32_t command : {KVDLL_CMD_PRESET, KVDLL_CMD_PRESET_PLUS_100}) {
        for (int32_t preset = KVDLL_PRESET_MIN; preset <= KVDLL_PRESET_MAX; ++preset) {
            ASSERT_EQ(api().execute(instance, command, preset), KVDLL_OK);
            DecodedFrame decoded = last();
            ASSERT_EQ(decoded.kind, FrameKind::Preset) << decoded.data;
            EXPECT_EQ(decoded.presetNumber, preset);
            // Both commands read back the same preset number, so the flag is what keeps them
            // apart.
            EXPECT_EQ(decoded.presetPlus100, command == KVDLL_CMD_PRESET_PLUS_100);
        }
    }
}

TEST_F(ModuleToDecoder, EveryAnnouncedButton) {
    // Each id is pressed once, in table order. The menu checks below count on that: a second press
    // of the menu button in this loop would swap the states they expect.
    for (const AnnouncedButton &button : ANNOUNCED_BUTTONS) {
        api().handleEvent(instance, button.id, KVDLL_ACTION_PRESS);
        DecodedFrame decoded = last();
        EXPECT_EQ(decoded.kind, FrameKind::Button) << button.id;
        EXPECT_EQ(decoded.button, button.id);
    }
    // The menu button alternates; the first press above opened the menu.
    api().handleEvent(instance, "OPEN_CLOSE_MENU", KVDLL_ACTION_PRESS);
    EXPECT_EQ(last().buttonState, "close");
    api().handleEvent(instance, "OPEN_CLOSE_MENU", KVDLL_ACTION_PRESS);
    EXPECT_EQ(last().buttonState, "open");
}
