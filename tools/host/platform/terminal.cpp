#include "platform/terminal.h"

namespace {

constexpr char ESC = '\x1b';
// Longer than any key's sequence; a sequence without end is cut here.
constexpr size_t LONGEST_SEQUENCE = 32;

// The final byte of a plain arrow key's sequence, ESC [ x or ESC O x.
struct ArrowCode {
    char code;
    KeyKind kind;
};
constexpr ArrowCode ARROWS[] = {{'A', KeyKind::Up}, {'B', KeyKind::Down}, {'C', KeyKind::Right}, {'D', KeyKind::Left}};

// Single bytes with a meaning of their own; any other is a character.
struct ByteKey {
    char byte;
    KeyKind kind;
};
constexpr ByteKey BYTE_KEYS[] = {{'\r', KeyKind::Enter},
                                 {'\n', KeyKind::Enter},
                                 {'\t', KeyKind::Tab},
                                 {'\x7f', KeyKind::Backspace},
                                 {'\b', KeyKind::Backspace}};

bool isParameter(char byte) { return byte >= 0x30 && byte <= 0x3f; }
constexpr char SPACE = ' ';
// Space is an intermediate byte to a VT sequence, but no key sends one in a
// sequence; it is the stop key, so it always stands for itself.
bool isIntermediate(char byte) { return byte > SPACE && byte <= 0x2f; }
bool isFinal(char byte) { return byte >= 0x40 && byte <= 0x7e; }

Key arrowFor(char code) {
    for (const ArrowCode &arrow : ARROWS)
        if (arrow.code == code) return {arrow.kind, 0};
    return {KeyKind::Unknown, 0};
}

// The length of the control sequence that starts at pending[start] (just
// after ESC [ or ESC O), or 0 while it has no final byte yet. A byte that
// cannot stand in a sequence ends it there, unfinished.
size_t sequenceLength(const std::string &pending, size_t start, bool &finished) {
    size_t at = start;
    while (at < pending.size() && isParameter(pending[at])) ++at;
    while (at < pending.size() && isIntermediate(pending[at])) ++at;
    finished = at < pending.size() && isFinal(pending[at]);
    if (finished) return at + 1;
    if (at < pending.size()) return at;  // broken off by a byte of another kind
    return 0;
}

// ESC and what follows it, taken whole.
Key takeEscape(std::string &pending, bool idle) {
    size_t start = 1;
    // Alt with a key that sends a sequence: ESC ESC [ ...
    if (pending.size() > 2 && pending[1] == ESC && (pending[2] == '[' || pending[2] == 'O')) start = 2;
    if (pending.size() <= start) {
        if (!idle) return {};
        pending.erase(0, 1);
        return {KeyKind::Escape, 0};
    }
    const char introducer = pending[start];
    if (introducer == SPACE) {
        pending.erase(0, 1);
        return {KeyKind::Escape, 0};
    }
    if (introducer == ESC) {
        // Escape twice, unless a sequence follows (Alt with an arrow or F-key).
        if (!idle && pending.size() == 2) return {};
        pending.erase(0, 1);
        return {KeyKind::Escape, 0};
    }
    if (introducer != '[' && introducer != 'O') {
        // Alt with a character: ESC and the character are one key.
        pending.erase(0, start + 1);
        return {KeyKind::Unknown, 0};
    }
    bool finished = false;
    size_t length = sequenceLength(pending, start + 1, finished);
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (introducer == '[' && length == start + 2 && pending[start + 1] == '[')
        length = pending.size() > start + 2 ? start + 3 : 0;
    if (length == 0) {
        if (!idle && pending.size() < LONGEST_SEQUENCE) return {};
        length = pending.size();
    }
    const bool plain = start == 1 && finished && length == start + 2;
    const char final = pending[length - 1];
    pending.erase(0, length);
    return plain ? arrowFor(final) : Key{KeyKind::Unknown, 0};
}

}  // namespace

Key takeKey(std::string &pending, bool idle) {
    const char first = pending[0];
    if (first == ESC) return takeEscape(pending, idle);
    pending.erase(0, 1);
    for (const ByteKey &key : BYTE_KEYS)
        if (key.byte == first) return {key.kind, 0};
    return {KeyKind::Character, first};
}
