#include "platform/terminal.h"

namespace {

// The last byte of an arrow key's sequence, ESC [ x or ESC O x.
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
constexpr ByteKey BYTE_KEYS[] = {{'\x1b', KeyKind::Escape}, {'\r', KeyKind::Enter},       {'\n', KeyKind::Enter},
                                 {'\t', KeyKind::Tab},      {'\x7f', KeyKind::Backspace}, {'\b', KeyKind::Backspace}};

}  // namespace

Key takeKey(std::string &pending) {
    char first = pending[0];
    if (first == '\x1b' && pending.size() >= 3 && (pending[1] == '[' || pending[1] == 'O')) {
        char code = pending[2];
        pending.erase(0, 3);
        for (const ArrowCode &arrow : ARROWS)
            if (arrow.code == code) return {arrow.kind, 0};
        return {KeyKind::None, 0};
    }
    pending.erase(0, 1);
    for (const ByteKey &key : BYTE_KEYS)
        if (key.byte == first) return {key.kind, 0};
    return {KeyKind::Character, first};
}
