// The key reader: the bytes a VT terminal sends for a key give that key, and
// an escape sequence is taken whole, so that no part of a key the tool does
// not know acts as another key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {

struct Taken {
    KeyKind kind;
    char character;
    bool operator==(const Taken &other) const { return kind == other.kind && character == other.character; }
};

std::ostream &operator<<(std::ostream &out, const Taken &key) {
    return out << "kind " << static_cast<int>(key.kind) << " character " << static_cast<int>(key.character);
}

// Every key in the bytes, as they come in one read followed by a pause.
std::vector<Taken> keysOf(std::string bytes) {
    std::vector<Taken> keys;
    while (!bytes.empty()) {
        Key key = takeKey(bytes, false);
        if (key.kind == KeyKind::None) key = takeKey(bytes, true);
        keys.push_back({key.kind, key.character});
    }
    return keys;
}

const Taken UNKNOWN = {KeyKind::Unknown, 0};

TEST(TerminalKeys, EachSequenceIsOneKey) {
    const struct {
        const char *what;
        std::string bytes;
        std::vector<Taken> keys;
    } cases[] = {
        {"CSI arrows",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {{KeyKind::Up, 0}, {KeyKind::Down, 0}, {KeyKind::Right, 0}, {KeyKind::Left, 0}}},
        {"SS3 arrows", "\x1bOA\x1bOD", {{KeyKind::Up, 0}, {KeyKind::Left, 0}}},
        {"Shift-Up", "\x1b[1;2A", {UNKNOWN}},
        {"Ctrl-Right", "\x1b[1;5C", {UNKNOWN}},
        {"F1 as SS3", "\x1bOP", {UNKNOWN}},
        {"Shift-F1 as SS3 with a parameter", "\x1bO2P", {UNKNOWN}},
        {"F5", "\x1b[15~", {UNKNOWN}},
        {"Ctrl-F12", "\x1b[24;5~", {UNKNOWN}},
        {"Shift-Tab", "\x1b[Z", {UNKNOWN}},
        {"the Linux console's F1", "\x1b[[A", {UNKNOWN}},
        {"a mouse report", "\x1b[<0;12;5M", {UNKNOWN}},
        {"an intermediate byte", "\x1b[1$q", {UNKNOWN}},
        // Space, the stop key, is never swallowed into another key.
        {"Escape then Space",
         "\x1b \x1b\x1b ",
         {{KeyKind::Escape, 0},
          {KeyKind::Character, ' '},
          {KeyKind::Escape, 0},
          {KeyKind::Escape, 0},
          {KeyKind::Character, ' '}}},
        {"Space inside a sequence", "\x1b[1 q", {UNKNOWN, {KeyKind::Character, ' '}, {KeyKind::Character, 'q'}}},
        {"Alt-5",
         "\x1b"
         "5",
         {UNKNOWN}},
        {"Alt-Right", "\x1b\x1b[C", {UNKNOWN}},
        {"a lone ESC", "\x1b", {{KeyKind::Escape, 0}}},
        {"Escape twice", "\x1b\x1b", {{KeyKind::Escape, 0}, {KeyKind::Escape, 0}}},
        {"a sequence cut by a control byte", "\x1b[1\x03", {UNKNOWN, {KeyKind::Character, '\x03'}}},
        {"keys after an unknown one", "\x1b[15~5\x1b[A", {UNKNOWN, {KeyKind::Character, '5'}, {KeyKind::Up, 0}}},
        {"single bytes",
         "\r\n\t\x7f\b\x1a",
         {{KeyKind::Enter, 0},
          {KeyKind::Enter, 0},
          {KeyKind::Tab, 0},
          {KeyKind::Backspace, 0},
          {KeyKind::Backspace, 0},
          {KeyKind::Character, '\x1a'}}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(keysOf(test.bytes), test.keys);
    }
}

// A key's bytes may come in more than one read: nothing is taken until the
// sequence is whole, unless the input stays idle.
TEST(TerminalKeys, ASequenceSplitAcrossReadsWaitsForItsRest) {
    const struct {
        std::string first, rest;
        KeyKind kind;
    } cases[] = {
        {"\x1b", "[A", KeyKind::Up},       {"\x1b[", "D", KeyKind::Left},      {"\x1b[1;", "2A", KeyKind::Unknown},
        {"\x1bO", "B", KeyKind::Down},     {"\x1b[1", "5~", KeyKind::Unknown}, {"\x1b\x1b", "[C", KeyKind::Unknown},
        {"\x1b[[", "A", KeyKind::Unknown},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.first + test.rest);
        std::string pending = test.first;
        EXPECT_EQ(takeKey(pending, false).kind, KeyKind::None);
        EXPECT_EQ(pending, test.first);
        pending += test.rest;
        EXPECT_EQ(takeKey(pending, false).kind, test.kind);
        EXPECT_EQ(pending, "");
    }
}

TEST(TerminalKeys, AnUnfinishedSequenceIsDroppedWholeOnceTheInputIsIdle) {
    for (std::string bytes : {"\x1b[", "\x1b[1;5", "\x1bO", "\x1b[["}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(takeKey(bytes, true).kind, KeyKind::Unknown);
        EXPECT_EQ(bytes, "");
    }
}

TEST(TerminalKeys, ASequenceWithoutEndIsCutInsteadOfWaitedForForEver) {
    std::string pending = "\x1b[" + std::string(100, '1');
    EXPECT_EQ(takeKey(pending, false).kind, KeyKind::Unknown);
    EXPECT_EQ(pending, "");
}

}  // namespace
