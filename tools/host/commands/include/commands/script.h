// The script language, one command a line:
//   [@ADDRESS] move PAN TILT ZOOM   motion (speeds signed; 0 stands still)
//   [@ADDRESS] stop                 move 0 0 0
//   [@ADDRESS] exec CODE [ARG]      a numbered command (ARG defaults to 0)
//   [@ADDRESS] preset N             exec 102 N
//   [@ADDRESS] press ID             a button of the capability text
//   wait MS                         pause; the refresh keeps running
// '#' starts a comment; blank lines are skipped. Without @ADDRESS a command
// goes to the first camera. A preset, whether of `preset` or of the exec
// codes that take one (102 and 103), lies in the capability text's range.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class ScriptOp { Move, Exec, Press, Wait };

struct ScriptCommand {
    ScriptOp op = ScriptOp::Wait;
    int address = 0;
    int values[3] = {0, 0, 0};  // move: pan tilt zoom; exec: code argument; wait: milliseconds
    std::string button;
    std::string text;  // the command as written, without @ADDRESS and comment
};

struct ScriptContext {
    std::vector<int> addresses;  // the cameras on the line; the first is the default
    std::vector<std::string> buttons;
    int presetMin = 0, presetMax = -1;  // the capability text's presets
};

// The longest line a script may have, in bytes, a carriage return before the
// newline included: far more than any command needs, and small enough that a
// runaway line (a file that is no script) is refused before it is taken apart.
constexpr size_t SCRIPT_LINE_MAX = 4096;

// True with no command for a blank or comment line. False with a message
// "line N: ..." saying what was expected.
bool parseScriptLine(const std::string &line, int lineNumber, const ScriptContext &context,
                     std::optional<ScriptCommand> &command, std::string &error);
