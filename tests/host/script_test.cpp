// Script lines: what each form becomes, and what a bad line is told.
#include <gtest/gtest.h>

#include "commands/script.h"

namespace {

// The cameras on the line, the module's button ids and its lowest and highest preset. A command
// without @ADDRESS goes to the first camera, 3; address 0 is listed so that "@0" is tested as an
// ordinary address.
const ScriptContext CONTEXT{{3, 12, 0}, {"OK", "NORTH"}, 1, 64};

TEST(ScriptTest, EachFormBecomesItsCommand) {
    struct Case {
        std::string line;
        ScriptOp op;
        int address;
        // Arguments the line leaves out are 0, as in "exec 33", which gives 33, 0, 0.
        int values[3];
        const char *button;
    };
    // Two forms have no op of their own: "stop" is a Move of 0 0 0, and "preset 64" is an Exec of
    // code 102 with 64. The padded move is 10 characters plus SCRIPT_LINE_MAX - 10 spaces, exactly
    // the longest line accepted. The wait rows sit on both ends of its range, 0 and 3600000.
    const Case cases[] = {
        {"move 300 -20 1", ScriptOp::Move, 3, {300, -20, 1}, ""},
        {"  @12   move 0 0 -1   # zoom out", ScriptOp::Move, 12, {0, 0, -1}, ""},
        {"stop", ScriptOp::Move, 3, {0, 0, 0}, ""},
        {"exec 19 -5", ScriptOp::Exec, 3, {19, -5, 0}, ""},
        {"@12 exec 33", ScriptOp::Exec, 12, {33, 0, 0}, ""},
        {"preset 64", ScriptOp::Exec, 3, {102, 64, 0}, ""},
        {"preset 1", ScriptOp::Exec, 3, {102, 1, 0}, ""},
        {"exec 103 64", ScriptOp::Exec, 3, {103, 64, 0}, ""},
        {"exec 101", ScriptOp::Exec, 3, {101, 0, 0}, ""},  // takes no preset
        {"move 1 2 3" + std::string(SCRIPT_LINE_MAX - 10, ' '), ScriptOp::Move, 3, {1, 2, 3}, ""},
        {"press NORTH", ScriptOp::Press, 3, {0, 0, 0}, "NORTH"},
        {"wait 250", ScriptOp::Wait, 3, {250, 0, 0}, ""},
        {"exec -2147483648 2147483647", ScriptOp::Exec, 3, {INT32_MIN, INT32_MAX, 0}, ""},
        {"@0 stop", ScriptOp::Move, 0, {0, 0, 0}, ""},
        {"wait 0", ScriptOp::Wait, 3, {0, 0, 0}, ""},
        {"wait 3600000", ScriptOp::Wait, 3, {3600000, 0, 0}, ""},
        {"move 1 2 3\r", ScriptOp::Move, 3, {1, 2, 3}, ""},
        {"\xEF\xBB\xBFpreset 7", ScriptOp::Exec, 3, {102, 7, 0}, ""},  // a byte order mark opens the file
    };
    for (const Case &c : cases) {
        // Cut to 40 characters so that the row of maximum length does not flood a failure report.
        SCOPED_TRACE(c.line.substr(0, 40));
        std::optional<ScriptCommand> command;
        std::string error;
        ASSERT_TRUE(parseScriptLine(c.line, 1, CONTEXT, command, error)) << error;
        // Has to stop the test here, since the lines below dereference the command.
        ASSERT_TRUE(command);
        EXPECT_EQ(command->op, c.op);
        EXPECT_EQ(command->address, c.address);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(command->values[i], c.values[i]);
        EXPECT_EQ(command->button, c.button);
    }
}

TEST(ScriptTest, BlankAndCommentLinesAreNoCommand) {
    for (const char *line : {"", "   ", "# only a comment", "\t# indented"}) {
        std::optional<ScriptCommand> command;
        std::string error;
        // Success with an empty command is how such a line is reported, so a caller has to check
        // the command as well as the result.
        EXPECT_TRUE(parseScriptLine(line, 1, CONTEXT, command, error));
        EXPECT_FALSE(command);
    }
}

TEST(ScriptTest, BadLinesNameTheirNumberAndWhatWasExpected) {
    struct Case {
        // A std::string rather than a C string because one row holds a zero byte; it is built with
        // its length, 9, as the literal would otherwise end at "press O".
        std::string line;
        // How the error has to begin; several rows stop before the list of expected commands.
        std::string message;
    };
    // Quoted input is cut at 60 bytes, never inside a character: a 3-byte sign and 56 x make 59, a
    // second sign would make 62, so it is left out and the size is added. A line's length is
    // checked with its "\r" still on, so 10 + 4086 + 1 = 4097 bytes is too long. A preset left out
    // of "exec 102" counts as 0 and fails the range. The "\xC2\x9B" literal is split because a hex
    // escape would otherwise swallow the 2 that follows.
    const Case cases[] = {
        {"move 1 2", "line 7: expected 'move PAN TILT ZOOM', got 'move 1 2'"},
        {std::string("press O\0K", 9), "line 7: expected a button id of the module (OK NORTH), got 'O\\x00K'"},
        {"move 1 2 3\x01", "line 7: expected 'move PAN TILT ZOOM', but '3\\x01' is not a 32-bit integer"},
        {std::string(1000, 'x'), "line 7: unknown command '" + std::string(60, 'x') + "... (1000 bytes)', expected"},
        {std::string(SCRIPT_LINE_MAX + 1, 'x'), "line 7: longer than 4096 bytes, the most a script line may have"},
        {"move 1 2 3" + std::string(SCRIPT_LINE_MAX - 10, ' ') + "\r", "line 7: longer than 4096 bytes"},
        // Bytes that are not well-formed UTF-8 show as \xHH; characters stay.
        {"press \xC3\xA9t\xC3", "line 7: expected a button id of the module (OK NORTH), got '\xC3\xA9t\\xC3'"},
        {"move 1 2 \xFF\xFE", "line 7: expected 'move PAN TILT ZOOM', but '\\xFF\\xFE' is not a 32-bit integer"},
        {"p\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "line 7: unknown command 'p\\xC0\\xAF', expected"},
        {"\xED\xA0\x80", "line 7: unknown command '\\xED\\xA0\\x80'"},           // a surrogate
        {"\xF4\x90\x80\x80", "line 7: unknown command '\\xF4\\x90\\x80\\x80'"},  // past U+10FFFF
        {"\xC2\x9B"
         "2J",
         "line 7: unknown command '\\xC2\\x9B2J'"},  // a C1 control, CSI
        {"\xE2\x82\xAC" + std::string(56, 'x') + "\xE2\x82\xAC",
         "line 7: unknown command '\xE2\x82\xAC" + std::string(56, 'x') + "... (62 bytes)'"},  // cut before a character
        {"\xEF\xBB\xBFstop", "line 7: unknown command '\xEF\xBB\xBFstop'"},  // a byte order mark only opens the file
        {"move 1 2 x", "line 7: expected 'move PAN TILT ZOOM', but 'x' is not a 32-bit integer"},
        {"move 1 2 2147483648", "line 7: expected 'move PAN TILT ZOOM', but '2147483648' is not a 32-bit integer"},
        {"stop now", "line 7: expected 'stop', got 'stop now'"},
        {"exec", "line 7: expected 'exec CODE [ARG]', got 'exec'"},
        {"preset five", "line 7: expected 'preset N', but 'five' is not a 32-bit integer"},
        // Presets outside the capability text's range, for every command that takes one.
        {"preset 0", "line 7: preset 0 is outside the module's presets 1 to 64"},
        {"preset 65", "line 7: preset 65 is outside the module's presets 1 to 64"},
        {"@12 preset -1", "line 7: preset -1 is outside the module's presets 1 to 64"},
        {"exec 102 65", "line 7: exec 102 takes a preset from 1 to 64 as ARG, got 65"},
        {"exec 102", "line 7: exec 102 takes a preset from 1 to 64 as ARG, got 0"},
        {"exec 103 0", "line 7: exec 103 takes a preset from 1 to 64 as ARG, got 0"},
        {"exec 103 2147483647", "line 7: exec 103 takes a preset from 1 to 64 as ARG, got 2147483647"},
        // The count of arguments is still checked first.
        {"preset 5 6", "line 7: expected 'preset N', got 'preset 5 6'"},
        {"preset", "line 7: expected 'preset N', got 'preset'"},
        {"exec 102 5 6", "line 7: expected 'exec CODE [ARG]', got 'exec 102 5 6'"},
        // One argument too many, for every verb that takes any.
        {"move 1 2 3 4", "line 7: expected 'move PAN TILT ZOOM', got 'move 1 2 3 4'"},
        {"exec 33 0 7", "line 7: expected 'exec CODE [ARG]', got 'exec 33 0 7'"},
        {"press OK NORTH", "line 7: expected 'press ID', got 'press OK NORTH'"},
        {"wait 5 6", "line 7: expected 'wait MS', got 'wait 5 6'"},
        {"press ok", "line 7: expected a button id of the module (OK NORTH), got 'ok'"},
        {"wait -1", "line 7: expected 'wait MS' with 0 to 3600000 milliseconds, got '-1'"},
        {"wait 3600001", "line 7: expected 'wait MS' with 0 to 3600000 milliseconds, got '3600001'"},
        {"@12 wait 5", "line 7: 'wait' is for the whole line and takes no @ADDRESS"},
        {"@4 stop", "line 7: camera 4 is not on this line (add --address 4)"},
        {"@x stop", "line 7: expected a camera address after '@', got '@x'"},
        {"@3", "line 7: expected a command after '@'"},
        {"pan 300", "line 7: unknown command 'pan', expected move PAN TILT ZOOM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        std::optional<ScriptCommand> command;
        std::string error;
        EXPECT_FALSE(parseScriptLine(c.line, 7, CONTEXT, command, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        // Holds even for the row of 4097 bytes: however long the line is, the message stays short
        // enough to read.
        EXPECT_LT(error.size(), 200u);
    }
}

}  // namespace
