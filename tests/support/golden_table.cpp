/*
 * Parses a line-based text table into cases of steps, then replays one case at a time through a
 * set of entry points. splitWords cuts a line into words, parseStep checks them against the call's
 * row in SHAPES, and parseGoldenTable hangs each step on the latest case. Parse errors throw with
 * their line number, while differences found by runGoldenCase are collected as messages. Within a
 * run the steps share one instance and one RecordingSender, so their order matters: move, exec and
 * press need an earlier init.
 */
#include "golden_table.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "recording_sender.h"

extern "C" const char KVDLL_GOLDEN_TABLE[];  // generated from golden/cases.golden

namespace kvdll_test {
namespace {

// [[noreturn]] lets a function such as text() end in a call to fail without returning a value.
[[noreturn]] void fail(int line, const std::string &what) {
    throw std::runtime_error("golden table line " + std::to_string(line) + ": " + what);
}

// Splits a line into words; a double-quoted word keeps its blanks and
// takes C escapes. `null` stays a bare word.
struct Word {
    std::string text;
    // Needed after splitting: "null" in quotes is a four-letter text while a bare null is a null
    // pointer, and numbers, frames and the arrow are refused when quoted.
    bool quoted;
};

// Returns -1 for anything but a hexadecimal digit, so callers can test for a negative value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns no words for a blank line or one holding only a comment; throws when a quoted word is
// malformed.
std::vector<Word> splitWords(const std::string &line, int lineNumber) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        // The cast matters because isspace is undefined for negative values, which a plain char
        // above 0x7F can have.
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // Starts a comment only where a word could begin: a#b is one word, and a # between quotes
        // is text.
        if (line[i] == '#') break;
        Word word{"", line[i] == '"'};
        if (!word.quoted) {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word.text += line[i++];
            words.push_back(word);
            continue;
        }
        // Starts behind the opening quote and leaves only at the closing one or through fail, so
        // an unclosed text can't yield a word.
        for (++i;; ++i) {
            if (i >= line.size()) fail(lineNumber, "unterminated text");
            char c = line[i];
            if (c == '"') break;
            if (c != '\\') {
                word.text += c;
                continue;
            }
            if (++i >= line.size()) fail(lineNumber, "escape at end of line");
            static const char ESCAPED[] = "ntrvf\\\"";
            static const char MEANT[] = "\n\t\r\v\f\\\"";
            // The two arrays run in parallel, so the position found in ESCAPED picks the character
            // in MEANT. strchr also matches the terminator when asked for a null character, hence
            // the second test.
            if (const char *escape = std::strchr(ESCAPED, line[i]); escape != nullptr && *escape != '\0') {
                word.text += MEANT[escape - ESCAPED];
                continue;
            }
            if (line[i] != 'x') fail(lineNumber, std::string("unknown escape \\") + line[i]);
            // Missing digits at the end of the line count as invalid. Exactly two digits are read,
            // so \x41B gives 4 * 16 + 1 = 65, the letter A, followed by a plain B.
            int high = i + 1 < line.size() ? hexValue(line[i + 1]) : -1;
            int low = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
            if (high < 0 || low < 0) fail(lineNumber, "\\x needs two hexadecimal digits");
            word.text += static_cast<char>(high * 16 + low);
            // Stops on the second digit; the loop's own increment then moves past it.
            i += 2;
        }
        // Steps over the closing quote. No blank is required after it, so "a"b makes two words.
        ++i;
        words.push_back(word);
    }
    return words;
}

// Accepts a bare decimal number only when the whole word is used: 12x stops after two of three
// characters and fails, as does 0x10 after its zero.
int64_t number(const Word &word, int line) {
    if (word.quoted) fail(line, "expected a number, found a text");
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(word.text, &used);
    } catch (const std::exception &) {
        // stoll throws both for a word without digits and for a value beyond 64 bits; either way
        // the error below then names the table line.
        used = 0;
    }
    if (used == 0 || used != word.text.size()) fail(line, "expected a number, found '" + word.text + "'");
    return value;
}

Text text(const Word &word, int line) {
    if (word.quoted) return word.text;
    if (word.text == "null") return std::nullopt;
    fail(line, "expected a quoted text or null, found '" + word.text + "'");
}

// Numbers come before texts on the line. hasResult counts only together with hasArrow, since
// parseStep returns early for calls without an arrow.
struct CallShape {
    const char *name;
    int numbers;
    int texts;
    bool hasArrow;
    bool hasResult;
};

// What each call takes before "->", and whether a result follows it.
constexpr CallShape SHAPES[] = {
    {"init", 0, 1, false, false}, {"release", 0, 0, false, false}, {"move", 3, 0, true, true},
    {"exec", 2, 0, true, true},   {"press", 0, 2, true, false},    {"models", 0, 0, true, false},
    {"caps", 0, 0, true, false},  {"icon", 3, 0, true, false},
};

// Expects at least one word. The index i moves left to right through arguments, arrow, result and
// expectations: in "exec 1 2 -> 0 0123456789ABCDEF" the numbers are 1 and 2, the result is 0 and
// the last word is a frame.
GoldenStep parseStep(const std::vector<Word> &words, int line) {
    const CallShape *shape = nullptr;
    for (const CallShape &candidate : SHAPES) {
        if (words[0].text == candidate.name) shape = &candidate;
    }
    if (shape == nullptr || words[0].quoted) fail(line, "unknown call '" + words[0].text + "'");
    GoldenStep step;
    step.line = line;
    step.call = shape->name;
    size_t i = 1;
    const size_t arguments = static_cast<size_t>(shape->numbers + shape->texts);
    // Checked once here so that the two argument loops can index words without testing the end
    // again.
    if (words.size() < 1 + arguments) fail(line, step.call + " needs " + std::to_string(arguments) + " arguments");
    for (int n = 0; n < shape->numbers; ++n) step.numbers.push_back(number(words[i++], line));
    for (int t = 0; t < shape->texts; ++t) step.texts.push_back(text(words[i++], line));
    if (!shape->hasArrow) {
        if (i != words.size()) fail(line, "unexpected '" + words[i].text + "' after " + step.call);
        return step;
    }
    if (i >= words.size() || words[i].quoted || words[i].text != "->") fail(line, "expected '->'");
    ++i;
    if (shape->hasResult) {
        if (i >= words.size()) fail(line, "expected a result after '->'");
        step.result = static_cast<int32_t>(number(words[i++], line));
    }
    // What remains is read by call. For models and caps it goes into texts, which holds no
    // arguments for them. The null of icon is checked but not stored, and move, exec and press
    // take frames, where none at all means that nothing may be sent.
    for (; i < words.size(); ++i) {
        if (step.call == "models" || step.call == "caps") {
            step.texts.push_back(text(words[i], line));
        } else if (step.call == "icon") {
            if (words[i].text != "null" || words[i].quoted) fail(line, "icon can only yield null");
        } else {
            if (words[i].quoted || words[i].text.size() != 16) fail(line, "a frame is 16 characters: " + words[i].text);
            step.frames.push_back(words[i].text);
        }
    }
    // runGoldenCase reads texts[0] for caps, so exactly one entry has to be there.
    if (step.call == "caps" && step.texts.size() != 1) fail(line, "caps yields one text");
    return step;
}

std::string joined(const std::vector<std::string> &frames) {
    if (frames.empty()) return "(no frame)";
    std::string out;
    for (const std::string &frame : frames) out += (out.empty() ? "" : " ") + frame;
    return out;
}

// The quotes keep the text "null" distinguishable from a null pointer in messages.
std::string shown(const char *text) { return text == nullptr ? "null" : '"' + std::string(text) + '"'; }

// The pointer borrows the string inside value, so value must outlive its use; passing a temporary
// would leave it dangling.
const char *pointerOf(const Text &value) { return value ? value->c_str() : nullptr; }

}  // namespace

std::vector<GoldenCase> parseGoldenTable(const std::string &table) {
    std::vector<GoldenCase> cases;
    std::istringstream lines(table);
    std::string line;
    // Counts blank and comment lines too, so the reported number is the line's place in the table
    // text.
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        std::vector<Word> words = splitWords(line, lineNumber);
        if (words.empty()) continue;
        // Only a bare case opens a new case; a quoted one goes on to parseStep and is refused as
        // an unknown call. The name itself may be quoted to hold blanks.
        if (words[0].text == "case" && !words[0].quoted) {
            if (words.size() != 2) fail(lineNumber, "case takes one name");
            cases.push_back({words[1].text, lineNumber, {}});
            continue;
        }
        if (cases.empty()) fail(lineNumber, "step before the first case");
        cases.back().steps.push_back(parseStep(words, lineNumber));
    }
    return cases;
}

// A difference doesn't end the run, so one case can report several; only a step lacking its
// instance stops it.
std::vector<std::string> runGoldenCase(const KvdllApi &api, const GoldenCase &goldenCase) {
    std::vector<std::string> failures;
    RecordingSender sender;
    DriverInstance *instance = nullptr;
    for (const GoldenStep &step : goldenCase.steps) {
        auto report = [&](const std::string &what) {
            failures.push_back("line " + std::to_string(step.line) + " (" + step.call + "): " + what);
        };
        std::optional<int32_t> result;
        // The other calls take no instance from the case and may come before init.
        const bool needsInstance = step.call == "move" || step.call == "exec" || step.call == "press";
        if (needsInstance && instance == nullptr) {
            report("no instance: the case needs an init first");
            break;
        }
        if (step.call == "init") {
            // A repeated init replaces the instance, so the old one is released first. On the
            // first init the pointer is null, which release has to accept here and at the end of
            // the case.
            api.release(instance);
            instance = api.init(sender.context(), 0x1234, pointerOf(step.texts[0]), &RecordingSender::record, -1);
            if (instance == nullptr) report("kvdll_init returned null");
        } else if (step.call == "release") {
            api.release(instance);
            instance = nullptr;
        } else if (step.call == "move") {
            result = api.movePtz(instance, static_cast<int32_t>(step.numbers[0]), static_cast<int32_t>(step.numbers[1]),
                                 static_cast<int32_t>(step.numbers[2]));
        } else if (step.call == "exec") {
            result =
                api.execute(instance, static_cast<int32_t>(step.numbers[0]), static_cast<int32_t>(step.numbers[1]));
        } else if (step.call == "press") {
            api.handleEvent(instance, pointerOf(step.texts[0]), pointerOf(step.texts[1]));
        } else if (step.call == "models") {
            const char *const *models = api.getModelList(0);
            // i is declared outside the loop because its final value tells whether all entries
            // matched. Only then is the next slot checked for the closing null pointer; stopping
            // at the first difference avoids reading beyond that pointer in a shorter list.
            size_t i = 0;
            for (; i < step.texts.size(); ++i) {
                if (models[i] == nullptr || !step.texts[i] || *step.texts[i] != models[i]) {
                    report("entry " + std::to_string(i) + " is " + shown(models[i]));
                    break;
                }
            }
            if (i == step.texts.size() && models[i] != nullptr) report("no null pointer after the last model");
        } else if (step.call == "caps") {
            const char *caps = api.getCapabilities(0);
            if (caps == nullptr || *step.texts[0] != caps) report("capability text is " + shown(caps));
        } else if (step.call == "icon") {
            const void *icon =
                api.getIcon(static_cast<intptr_t>(step.numbers[0]), static_cast<int32_t>(step.numbers[1]),
                            static_cast<intptr_t>(step.numbers[2]));
            if (icon != nullptr) report("icon is not null");
        }
        // Only move and exec steps carry an expected result; for the others the optional is empty
        // and the comparison is skipped.
        if (step.result && result != step.result) {
            report("result " + std::to_string(result.value_or(0)) + ", expected " + std::to_string(*step.result));
        }
        // Taken after every step, so frames can't spill into the next one, and a call without
        // expected frames, such as init, fails if it sends any.
        std::vector<std::string> frames = sender.take();
        if (frames != step.frames) report("sent " + joined(frames) + ", expected " + joined(step.frames));
    }
    api.release(instance);
    return failures;
}

// Parsed on the first call and kept for the rest of the program, so the reference stays valid. A
// malformed table throws from here.
const std::vector<GoldenCase> &builtInGoldenCases() {
    static const std::vector<GoldenCase> cases = parseGoldenTable(KVDLL_GOLDEN_TABLE);
    return cases;
}

}  // namespace kvdll_test
