// The capability text as the tool reads it, and the parameter text it builds
// back for each camera, read by the module itself.
#include "module/capabilities.h"
#include "announced_buttons.h"
#include "frames/frame_decoder.h"
#include "module/camera_parameters.h"
#include "module_frames.h"

namespace {

class CapabilitiesTest : public ModuleFrames {
protected:
    // Parses the text of the real module, not a copy of it. A parse failure is recorded but does
    // not end the test, so the checks that follow still run on whatever was filled in.
    Capabilities read() {
        Capabilities capabilities;
        std::string error;
        EXPECT_TRUE(parseCapabilities(api().getCapabilities(0), capabilities, error)) << error;
        return capabilities;
    }
};

TEST_F(CapabilitiesTest, ReadsWhatTheModuleAnnounces) {
    Capabilities caps = read();
    EXPECT_EQ(caps.presetMin, 1);
    EXPECT_EQ(caps.presetMax, 64);
    EXPECT_TRUE(caps.ptz);
    EXPECT_EQ(caps.focus, "auto");
    // The size is asserted, not merely expected, because the next lines index the first element.
    ASSERT_EQ(caps.parameters.size(), 1u);
    EXPECT_EQ(caps.parameters[0].name, "address");
    EXPECT_EQ(caps.parameters[0].defaultValue, "1");
    EXPECT_EQ(caps.interfaceType, "RS485");
    EXPECT_EQ(caps.line.baud, 9600);
    EXPECT_EQ(caps.line.dataBits, 8);
    EXPECT_EQ(caps.line.parity, 'N');
    EXPECT_EQ(caps.line.stopBits, 1);
    EXPECT_EQ(caps.timerIntervalMs, 500);
    const auto &buttons = ANNOUNCED_BUTTONS;
    // The loop below runs to the number of buttons read and indexes the announced table with it. A
    // differing count must end the test here, or the loop could run past the table.
    ASSERT_EQ(caps.buttons.size(), std::size(buttons));
    for (size_t i = 0; i < caps.buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i].id);
        EXPECT_EQ(caps.buttons[i].id, buttons[i].id);
        EXPECT_EQ(caps.buttons[i].icon, buttons[i].icon);
        EXPECT_EQ(caps.buttons[i].label, buttons[i].label);
        EXPECT_EQ(caps.buttons[i].x, buttons[i].x);
        EXPECT_EQ(caps.buttons[i].y, buttons[i].y);
    }
}

TEST(CapabilitiesText, BrokenTextsAreRefusedNamingTheProblem) {
    // This text has to be accepted first: it shows that the cases below fail for their own defect
    // and not for something they share with it.
    const char *good = "<caps><presetRange>1-64</presetRange><interface><type>RS485</type><settings>9600,8N1</settings>"
                       "</interface><timerInterval>500</timerInterval></caps>";
    Capabilities caps;
    std::string error;
    EXPECT_TRUE(parseCapabilities(good, caps, error)) << error;
    struct Case {
        const char *text, *message;
    };
    // Each row breaks one stage of the reading. A range fails both with one number and when
    // reversed, as in 64-1. The last row also lacks an interface, yet the button is what must be
    // reported, so the buttons are checked before the interface is missed.
    const Case cases[] = {
        {"<caps><presetRange>1-64</presetRange>", "the capability text is not well-formed XML"},
        {"<other/>", "the capability text has no <caps> element"},
        {"<caps><presetRange>64</presetRange></caps>", "<presetRange> is '64', expected 'FIRST-LAST'"},
        {"<caps><presetRange>64-1</presetRange></caps>", "<presetRange> is '64-1', expected 'FIRST-LAST'"},
        {"<caps><presetRange>1-64</presetRange></caps>", "the capability text has no <interface> element"},
        {"<caps><presetRange>1-64</presetRange><interface><settings>9600</settings></interface></caps>",
         "<interface>: line settings '9600', expected BAUD,DPS such as 9600,8N1"},
        {"<caps><presetRange>1-64</presetRange><interface><settings>9600,8N1</settings></interface>"
         "<timerInterval>0</timerInterval></caps>",
         "<timerInterval> is '0', expected milliseconds from 1 to 3600000"},
        {"<caps><presetRange>1-64</presetRange><element type='button' id='A' pos='1'/></caps>",
         "button A has pos '1', expected 'X,Y'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parseCapabilities(c.text, caps, error));
        // rfind from position 0 can match only at the start, so the error may go on after the
        // expected words, but must begin with them.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(CapabilitiesText, LineSettings) {
    struct Case {
        const char *text;
        bool ok;
        int baud, dataBits;
        char parity;
        int stopBits;
    };
    // Data bits 5, 7 and 8 are accepted while 4 and 9 are refused, as are parity X and 3 stop
    // bits. The last two rows lack the baud rate or use a semicolon for the comma. The numbers in
    // refused rows are fillers that are not compared.
    const Case cases[] = {{"9600,8N1", true, 9600, 8, 'N', 1}, {"19200,7E2", true, 19200, 7, 'E', 2},
                          {"4800,8O1", true, 4800, 8, 'O', 1}, {"9600,5N1", true, 9600, 5, 'N', 1},
                          {"9600,9N1", false, 0, 0, 'N', 0},   {"9600,4N1", false, 0, 0, 'N', 0},
                          {"9600,8X1", false, 0, 0, 'N', 0},   {"9600,8N3", false, 0, 0, 'N', 0},
                          {",8N1", false, 0, 0, 'N', 0},       {"9600;8N1", false, 0, 0, 'N', 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LineSettings line;
        std::string error;
        ASSERT_EQ(parseLineSettings(c.text, line, error), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(line.baud, c.baud);
        EXPECT_EQ(line.dataBits, c.dataBits);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.stopBits, c.stopBits);
    }
}

// Goes the full way round: the announced parameters become a text for each camera, the module
// reads that text, and the address in the frame it then sends must be the one asked for.
TEST_F(CapabilitiesTest, TheModuleReadsTheParameterTextBuiltForEachCamera) {
    Capabilities caps = read();
    std::vector<CameraSetup> setups;
    std::string error;
    // The setups keep the order in which the addresses are given, so index 1 is camera 42. Address
    // 0 is included because it is valid and must not be taken as absent.
    ASSERT_TRUE(buildCameraSetups(caps, {7, 42, 0}, {}, setups, error)) << error;
    ASSERT_EQ(setups.size(), 3u);
    EXPECT_EQ(setups[1].parameterText, "<parameters><parameter name='address'>42</parameter></parameters>");
    for (const CameraSetup &setup : setups) {
        // Frames from the previous camera are dropped so that the count below is for this press
        // alone.
        sent().clear();
        api().handleEvent(camera(setup.parameterText), "OK", "press");
        ASSERT_EQ(sent().size(), 1u);
        // Two digits and the terminator, enough for addresses from 0 to 99: 7 is compared as "07"
        // and 0 as "00".
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02d", setup.address);
        EXPECT_EQ(decodeFrame(lastFrame().data(), lastFrame().size()).address, expected);
    }
    // The vector still holds three setups from above, so a size of 1 also shows that the call
    // replaces its contents. With no address and no parameter, one camera is built from the
    // default.
    ASSERT_TRUE(buildCameraSetups(caps, {}, {}, setups, error));
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].address, 1);  // the announced default
    ASSERT_TRUE(buildCameraSetups(caps, {}, {{"address", "9"}}, setups, error));
    EXPECT_EQ(setups[0].address, 9);
    // The first camera given is the one unaddressed commands go to.
    for (bool parameterFirst : {false, true}) {
        // The address list and the address parameter add up to two cameras, 3 and 7. The flag
        // decides only which of them comes first.
        ASSERT_TRUE(buildCameraSetups(caps, {3}, {{"address", "7"}}, setups, error, parameterFirst));
        ASSERT_EQ(setups.size(), 2u);
        EXPECT_EQ(setups[0].address, parameterFirst ? 7 : 3);
    }
}

TEST_F(CapabilitiesTest, ParametersThatCannotBeCarriedAreRefused) {
    Capabilities caps = read();
    std::vector<CameraSetup> setups;
    struct Case {
        std::vector<long long> addresses;
        std::vector<std::pair<std::string, std::string>> parameters;
        const char *message;
    };
    // An address counts as repeated both within the list and between the list and the parameter.
    // The value "<5" is refused because values are written between tags, where '<' would start a
    // new one. The value "x" could be carried, but is no address.
    const Case cases[] = {
        {{}, {{"speed", "3"}}, "--param speed: the module announces no such parameter (it announces: address)"},
        {{3, 3}, {}, "camera address 3 is given twice"},
        {{3}, {{"address", "3"}}, "camera address 3 is given twice"},
        {{}, {{"address", "x"}}, "--param address=x: expected a camera address from 0 to 99"},
        {{}, {{"address", "<5"}}, "--param address=<5: expected a value of 1 to 64 characters without '<'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::string error;
        EXPECT_FALSE(buildCameraSetups(caps, c.addresses, c.parameters, setups, error));
        // Compared whole, unlike the capability errors above, so the full wording is fixed.
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
