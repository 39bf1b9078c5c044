// Script lines: what each form becomes, and what a bad line is told.
#include <gtest/gtest.h>

#include "commands/script.h"

namespace {

const ScriptContext CONTEXT{{3, 12, 0}, {"OK", "NORTH"}};

TEST(ScriptTest, EachFormBecomesItsCommand) {
    struct Case {
        const char *line;
        ScriptOp op;
        int address;
        int values[3];
        const char *button;
    };
    const Case cases[] = {
        {"move 300 -20 1", ScriptOp::Move, 3, {300, -20, 1}, ""},
        {"  @12   move 0 0 -1   # zoom out", ScriptOp::Move, 12, {0, 0, -1}, ""},
        {"stop", ScriptOp::Move, 3, {0, 0, 0}, ""},
        {"exec 19 -5", ScriptOp::Exec, 3, {19, -5, 0}, ""},
        {"@12 exec 33", ScriptOp::Exec, 12, {33, 0, 0}, ""},
        {"preset 64", ScriptOp::Exec, 3, {102, 64, 0}, ""},
        {"press NORTH", ScriptOp::Press, 3, {0, 0, 0}, "NORTH"},
        {"wait 250", ScriptOp::Wait, 3, {250, 0, 0}, ""},
        {"exec -2147483648 2147483647", ScriptOp::Exec, 3, {INT32_MIN, INT32_MAX, 0}, ""},
        {"@0 stop", ScriptOp::Move, 0, {0, 0, 0}, ""},
        {"wait 0", ScriptOp::Wait, 3, {0, 0, 0}, ""},
        {"move 1 2 3\r", ScriptOp::Move, 3, {1, 2, 3}, ""},
        {"\xEF\xBB\xBFpreset 7", ScriptOp::Exec, 3, {102, 7, 0}, ""},  // a byte order mark opens the file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<ScriptCommand> command;
        std::string error;
        ASSERT_TRUE(parseScriptLine(c.line, 1, CONTEXT, command, error)) << error;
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
        EXPECT_TRUE(parseScriptLine(line, 1, CONTEXT, command, error));
        EXPECT_FALSE(command);
    }
}

TEST(ScriptTest, BadLinesNameTheirNumberAndWhatWasExpected) {
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"move 1 2", "line 7: expected 'move PAN TILT ZOOM', got 'move 1 2'"},
        {std::string("press O\0K", 9), "line 7: expected a button id of the module (OK NORTH), got 'O\\x00K'"},
        {"move 1 2 3\x01", "line 7: expected 'move PAN TILT ZOOM', but '3\\x01' is not a 32-bit integer"},
        {std::string(1000000, 'x'),
         "line 7: unknown command '" + std::string(60, 'x') + "... (1000000 bytes)', expected"},
        {"\xEF\xBB\xBFstop", "line 7: unknown command '\xEF\xBB\xBFstop'"},  // a byte order mark only opens the file
        {"move 1 2 x", "line 7: expected 'move PAN TILT ZOOM', but 'x' is not a 32-bit integer"},
        {"move 1 2 2147483648", "line 7: expected 'move PAN TILT ZOOM', but '2147483648' is not a 32-bit integer"},
        {"stop now", "line 7: expected 'stop', got 'stop now'"},
        {"exec", "line 7: expected 'exec CODE [ARG]', got 'exec'"},
        {"preset five", "line 7: expected 'preset N', but 'five' is not a 32-bit integer"},
        {"press ok", "line 7: expected a button id of the module (OK NORTH), got 'ok'"},
        {"wait -1", "line 7: expected 'wait MS' with 0 to 3600000 milliseconds, got '-1'"},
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
        EXPECT_LT(error.size(), 200u);
    }
}

}  // namespace
