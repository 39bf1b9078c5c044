/*
 * Turns one line of script text into a checked command, or into an error that names the line. The
 * line is stripped of its comment and split into words, an optional @ADDRESS is taken off the
 * front, and the first remaining word picks a row of the verb table, whose reader fills in the
 * command. The same table supplies the argument counts, the forms quoted in errors and the help
 * rows, so a verb is added or changed in one place. Nothing is sent from here; ranges and button
 * ids are checked against the ScriptContext the caller passes.
 */
#include "commands/script.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <sstream>

#include "commands/help_rows.h"
#include "commands/speed_steps.h"
#include "common/shown_bytes.h"
#include "common/text_number.h"
#include "kvdll.h"
#include "module/camera_parameters.h"

namespace {

// Small enough that readWait can narrow the parsed value to int without loss.
constexpr long long LONGEST_WAIT_MS = 3600000;  // an hour

const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr size_t SHOWN_BYTES = 60;

// Text from the script as a message shows it: cut short when long.
std::string shown(const std::string &text) { return shownBytes(text, SHOWN_BYTES); }

std::string join(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Parses the arguments from index first on into out[0], out[1] and so on, and stops at the first
// that is not a number. It has no bound of its own for out: the argument count checked in
// parseWords keeps the writes within what the verb expects. Slots for arguments left out are not
// written and keep their earlier value.
bool integers(const std::vector<std::string> &args, size_t first, int *out, const char *form, std::string &error) {
    for (size_t i = first; i < args.size(); ++i) {
        long long value = 0;
        if (!parseInteger(args[i], INT32_MIN, INT32_MAX, value)) {
            error = "expected '" + std::string(form) + "', but '" + shown(args[i]) + "' is not a 32-bit integer";
            return false;
        }
        out[i - first] = static_cast<int>(value);
    }
    return true;
}

bool readMove(const std::vector<std::string> &args, const ScriptContext &, ScriptCommand &command, std::string &error) {
    command.op = ScriptOp::Move;
    return integers(args, 0, command.values, "move PAN TILT ZOOM", error);
}

// A stop is a move whose three speeds are left as a new ScriptCommand has them, so it relies on
// those starting at 0.
bool readStop(const std::vector<std::string> &, const ScriptContext &, ScriptCommand &command, std::string &) {
    command.op = ScriptOp::Move;
    return true;
}

bool inPresetRange(int preset, const ScriptContext &context) {
    return preset >= context.presetMin && preset <= context.presetMax;
}

std::string presetRange(const ScriptContext &context) {
    return std::to_string(context.presetMin) + " to " + std::to_string(context.presetMax);
}

bool readExec(const std::vector<std::string> &args, const ScriptContext &context, ScriptCommand &command,
              std::string &error) {
    command.op = ScriptOp::Exec;
    if (!integers(args, 0, command.values, "exec CODE [ARG]", error)) return false;
    // With ARG left out, preset is the value the command started with, and for the two preset
    // codes that value has to pass the range check too. The argument of other codes goes through
    // unchecked.
    const int code = command.values[0], preset = command.values[1];
    if ((code == KVDLL_CMD_PRESET || code == KVDLL_CMD_PRESET_PLUS_100) && !inPresetRange(preset, context)) {
        error = "exec " + std::to_string(code) + " takes a preset from " + presetRange(context) + " as ARG, got " +
                std::to_string(preset);
        return false;
    }
    return true;
}

bool readPreset(const std::vector<std::string> &args, const ScriptContext &context, ScriptCommand &command,
                std::string &error) {
    command.op = ScriptOp::Exec;
    command.values[0] = KVDLL_CMD_PRESET;
    // Writes from the second slot on, because the first already holds the command code: "preset 7"
    // gives the same values as exec with the preset code and 7.
    if (!integers(args, 0, command.values + 1, "preset N", error)) return false;
    if (!inPresetRange(command.values[1], context)) {
        error =
            "preset " + std::to_string(command.values[1]) + " is outside the module's presets " + presetRange(context);
        return false;
    }
    return true;
}

bool readPress(const std::vector<std::string> &args, const ScriptContext &context, ScriptCommand &command,
               std::string &error) {
    command.op = ScriptOp::Press;
    // The id must match exactly, upper and lower case included. args[0] exists because the verb
    // table demands one argument.
    if (std::find(context.buttons.begin(), context.buttons.end(), args[0]) == context.buttons.end()) {
        error = "expected a button id of the module (" + join(context.buttons) + "), got '" + shown(args[0]) + "'";
        return false;
    }
    command.button = args[0];
    return true;
}

bool readWait(const std::vector<std::string> &args, const ScriptContext &, ScriptCommand &command, std::string &error) {
    command.op = ScriptOp::Wait;
    long long ms = 0;
    if (!parseInteger(args[0], 0, LONGEST_WAIT_MS, ms)) {
        error = "expected 'wait MS' with 0 to " + std::to_string(LONGEST_WAIT_MS) + " milliseconds, got '" +
                shown(args[0]) + "'";
        return false;
    }
    command.values[0] = static_cast<int>(ms);
    return true;
}

std::string speedScale() { return std::to_string(SPEED_STEPS[0]) + " to " + std::to_string(std::end(SPEED_STEPS)[-1]); }

// One row of the script language. The reader runs only after the argument count has been found
// between fewest and most, so it may index the arguments it requires without checking again.
struct Verb {
    const char *name;
    const char *form;
    size_t fewest, most;  // arguments
    bool wholeLine;       // takes no @ADDRESS
    bool (*read)(const std::vector<std::string> &args, const ScriptContext &context, ScriptCommand &command,
                 std::string &error);
    std::string does;  // for the help
};
// Built on first use: the help texts are made of the tool's and the module's
// numbers.
const std::vector<Verb> &verbs() {
    // The order of the rows is the order in which the help and the error messages list the verbs.
    static const std::vector<Verb> table = {
        {"move", "move PAN TILT ZOOM", 3, 3, false, readMove,
         "motion, each speed signed (32 bits): pan right and tilt up above 0, on the scale " + speedScale() +
             "; zoom in above 0, out below; 0 stands still"},
        {"stop", "stop", 0, 0, false, readStop, "move 0 0 0"},
        {"exec", "exec CODE [ARG]", 1, 2, false, readExec,
         "a numbered command (ARG 0 when left out); a result other than 0 is printed (exec " +
             std::to_string(KVDLL_CMD_REFRESH) + " prints -1, as the refresh always answers); " +
             std::to_string(KVDLL_CMD_PRESET) + " and " + std::to_string(KVDLL_CMD_PRESET_PLUS_100) +
             " take a preset of the module's range"},
        {"preset", "preset N", 1, 1, false, readPreset,
         "exec " + std::to_string(KVDLL_CMD_PRESET) + " N: go to preset N, within the module's range"},
        {"press", "press ID", 1, 1, false, readPress, "press a button of the module ('kvhost info' lists them)"},
        {"wait", "wait MS", 1, 1, true, readWait,
         "pause, 0 to " + std::to_string(LONGEST_WAIT_MS) + " ms; the refresh keeps running; for the whole line"},
    };
    return table;
}

// "move PAN TILT ZOOM, stop, ... or wait MS"
std::string allForms() {
    std::string forms;
    for (size_t i = 0; i < verbs().size(); ++i)
        forms += (i == 0 ? "" : i + 1 == verbs().size() ? " or " : ", ") + std::string(verbs()[i].form);
    return forms;
}

// Takes the words by value because the address is removed from its copy. The checks run from the
// front of the line to its end, so the message is about the first thing wrong: address, verb,
// argument count, then the arguments themselves.
bool parseWords(std::vector<std::string> words, const ScriptContext &context, ScriptCommand &command,
                std::string &error) {
    // A line without @ADDRESS goes to the first camera of the context, or to address 1 when the
    // context has none.
    command.address = context.addresses.empty() ? 1 : context.addresses.front();
    bool addressed = false;
    if (!words.empty() && words[0][0] == '@') {
        long long address = 0;
        if (!parseInteger(words[0].substr(1), CAMERA_ADDRESS_MIN, CAMERA_ADDRESS_MAX, address)) {
            error = "expected a camera address after '@', got '" + shown(words[0]) + "'";
            return false;
        }
        // An address can be valid for a camera and still be refused: only those the line was set
        // up with are accepted.
        if (std::find(context.addresses.begin(), context.addresses.end(), address) == context.addresses.end()) {
            error = "camera " + std::to_string(address) + " is not on this line (add --address " +
                    std::to_string(address) + ")";
            return false;
        }
        command.address = static_cast<int>(address);
        addressed = true;
        words.erase(words.begin());
    }
    if (words.empty()) {
        error = "expected a command after '@', one of " + allForms();
        return false;
    }
    // Joined after the address is gone and with single spaces, so "@2  move 5   0 0" is kept as
    // "move 5 0 0".
    command.text = join(words);
    const Verb *verb = nullptr;
    for (const Verb &candidate : verbs())
        if (words[0] == candidate.name) verb = &candidate;
    if (verb == nullptr) {
        error = "unknown command '" + shown(words[0]) + "', expected " + allForms();
        return false;
    }
    // Refused rather than ignored, so that "@2 wait 500" is not taken for a pause of one camera
    // while the others go on.
    if (addressed && verb->wholeLine) {
        error = "'" + std::string(verb->name) + "' is for the whole line and takes no @ADDRESS";
        return false;
    }
    std::vector<std::string> args(words.begin() + 1, words.end());
    // Must come before the reader is called: readPress and readWait use args[0] unchecked, and
    // integers writes one slot for each argument.
    if (args.size() < verb->fewest || args.size() > verb->most) {
        error = "expected '" + std::string(verb->form) + "', got '" + shown(join(words)) + "'";
        return false;
    }
    return verb->read(args, context, command, error);
}

}  // namespace

// True with an empty command means a blank line or one with only a comment, so callers must test
// both the result and the command. On failure the command is empty and the error starts with the
// line number.
bool parseScriptLine(const std::string &line, int lineNumber, const ScriptContext &context,
                     std::optional<ScriptCommand> &command, std::string &error) {
    command.reset();
    if (line.size() > SCRIPT_LINE_MAX) {
        error = "line " + std::to_string(lineNumber) + ": longer than " + std::to_string(SCRIPT_LINE_MAX) +
                " bytes, the most a script line may have";
        return false;
    }
    // A byte order mark is skipped only at the very start of the script; on a later line it would
    // stay part of the first word.
    size_t start = lineNumber == 1 && line.compare(0, 3, BYTE_ORDER_MARK) == 0 ? 3 : 0;
    // A '#' starts a comment wherever it stands, even inside a word. With a mark before "stop #
    // now", start is 3 and '#' is at 8, so 5 characters are taken: "stop ". Without a '#', npos
    // minus start is still more than the line holds, and substr takes the rest.
    std::string text = line.substr(start, line.find('#', start) - start);
    std::istringstream stream(text);
    std::vector<std::string> words;
    // Extraction splits at any white space, so tabs and the carriage return of a Windows line
    // ending vanish here, and no word is empty.
    for (std::string word; stream >> word;) words.push_back(word);
    if (words.empty()) return true;
    ScriptCommand parsed;
    if (!parseWords(words, context, parsed, error)) {
        error = "line " + std::to_string(lineNumber) + ": " + error;
        return false;
    }
    // Handed over only when complete; a half-filled command from a failed reader stays in the
    // local.
    command = parsed;
    return true;
}

std::vector<HelpRow> scriptVerbRows() {
    std::vector<HelpRow> rows;
    for (const Verb &verb : verbs())
        rows.push_back({(verb.wholeLine ? "" : "[@ADDR] ") + std::string(verb.form), verb.does});
    return rows;
}
