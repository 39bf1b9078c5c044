/*
 * Turns one script line into a command. parseScriptLine cuts off the comment and splits the rest
 * into words; parseWords takes an optional address from the front and then lets the verb choose
 * the operation and its argument checks. A bad line gives false and a message, a blank one gives
 * true without a command, and a good one gives true with the command set.
 */
#include "script.h"

#include <algorithm>
#include <climits>
#include <sstream>

#include "text_number.h"

namespace {

const char *const FORMS = "move PAN TILT ZOOM, stop, exec CODE [ARG], preset N, press ID or wait MS";

std::string join(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Stores args[first] in out[0] and so on, without checking the room in out. Callers therefore test
// arity first, and the && keeps this from running when the count is wrong.
bool integers(const std::vector<std::string> &args, size_t first, int *out, const char *form, std::string &error) {
    for (size_t i = first; i < args.size(); ++i) {
        long long value = 0;
        if (!parseInteger(args[i], INT32_MIN, INT32_MAX, value)) {
            error = "expected '" + std::string(form) + "', but '" + args[i] + "' is not a 32-bit integer";
            return false;
        }
        out[i - first] = static_cast<int>(value);
    }
    return true;
}

// Takes the words by value because the address is removed from them, which leaves the verb in
// front.
bool parseWords(std::vector<std::string> words, const ScriptContext &context, ScriptCommand &command,
                std::string &error) {
    // Without an @ prefix the command goes to the line's first camera, or to address 1 when the
    // list is empty.
    command.address = context.addresses.empty() ? 1 : context.addresses.front();
    bool addressed = false;
    if (!words.empty() && words[0][0] == '@') {
        long long address = 0;
        if (!parseInteger(words[0].substr(1), 0, 99, address)) {
            error = "expected a camera address after '@', got '" + words[0] + "'";
            return false;
        }
        // A number in range is not enough: it must also be one of the cameras on this line.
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
        error = "expected a command after '@', one of " + std::string(FORMS);
        return false;
    }
    // Joined after the address is gone, so "@2 move  1 0 0" becomes "move 1 0 0", with single
    // spaces.
    command.text = join(words);
    const std::string verb = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    // Both bounds are inclusive; a wrong count fills in the error with the expected form and the
    // words given.
    auto arity = [&](size_t low, size_t high, const char *form) {
        if (args.size() >= low && args.size() <= high) return true;
        error = "expected '" + std::string(form) + "', got '" + join(words) + "'";
        return false;
    };
    if (verb == "move") {
        command.op = ScriptOp::Move;
        return arity(3, 3, "move PAN TILT ZOOM") && integers(args, 0, command.values, "move PAN TILT ZOOM", error);
    }
    if (verb == "stop") {
        // A stop is a Move that writes no values, so it relies on those a new ScriptCommand starts
        // with.
        command.op = ScriptOp::Move;
        return arity(0, 0, "stop");
    }
    if (verb == "exec") {
        command.op = ScriptOp::Exec;
        // The code goes to values[0] and the argument to values[1], which keeps its initial value
        // when no argument is given.
        return arity(1, 2, "exec CODE [ARG]") && integers(args, 0, command.values, "exec CODE [ARG]", error);
    }
    if (verb == "preset") {
        command.op = ScriptOp::Exec;
        // The number lands in values[1], behind the fixed code, so "preset 5" carries the same
        // values as "exec 102 5".
        command.values[0] = 102;
        return arity(1, 1, "preset N") && integers(args, 0, command.values + 1, "preset N", error);
    }
    if (verb == "press") {
        command.op = ScriptOp::Press;
        if (!arity(1, 1, "press ID")) return false;
        if (std::find(context.buttons.begin(), context.buttons.end(), args[0]) == context.buttons.end()) {
            error = "expected a button id of the module (" + join(context.buttons) + "), got '" + args[0] + "'";
            return false;
        }
        command.button = args[0];
        return true;
    }
    if (verb == "wait") {
        command.op = ScriptOp::Wait;
        // Tested before the argument count, so "@1 wait" is told about the address and not about
        // the missing time.
        if (addressed) {
            error = "'wait' is for the whole line and takes no @ADDRESS";
            return false;
        }
        long long ms = 0;
        if (!arity(1, 1, "wait MS")) return false;
        // The upper limit is one hour, which fits an int, so the cast below loses nothing.
        if (!parseInteger(args[0], 0, 3600000, ms)) {
            error = "expected 'wait MS' with 0 to 3600000 milliseconds, got '" + args[0] + "'";
            return false;
        }
        command.values[0] = static_cast<int>(ms);
        return true;
    }
    error = "unknown command '" + verb + "', expected " + FORMS;
    return false;
}

}  // namespace

bool parseScriptLine(const std::string &line, int lineNumber, const ScriptContext &context,
                     std::optional<ScriptCommand> &command, std::string &error) {
    // Cleared first, so that a blank or bad line cannot leave the caller with the command of an
    // earlier call.
    command.reset();
    // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a word cuts it
    // there: "stop#now" reads as "stop".
    std::string text = line.substr(0, line.find('#'));
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    if (words.empty()) return true;
    ScriptCommand parsed;
    if (!parseWords(words, context, parsed, error)) {
        error = "line " + std::to_string(lineNumber) + ": " + error;
        return false;
    }
    command = parsed;
    return true;
}
