#include "protocol/buttons.h"

#include <cstddef>

#include "protocol/command_frame.h"

namespace kvdll {
namespace {

constexpr char NOT_A_BUTTON = 0;
constexpr char MENU_TOGGLE = 1;  // its character follows menuOpen

// Byte-wise equality of a text with a literal, terminator included; stops at
// the first difference, so it never reads past the text's terminator.
template <size_t N>
bool equals(const char *text, const char (&literal)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (text[i] != literal[i]) return false;
    }
    return true;
}

// Whether text begins with the literal (without its terminator).
template <size_t N>
bool startsWith(const char *text, const char (&literal)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) {
        if (text[i] != literal[i]) return false;
    }
    return true;
}

// The button character of the capability text's seven ids. The first
// character tells which id the text can be, except for the three starting
// with 'O': "OK" and the two "OPEN_" ones, told apart by what follows.
char buttonCharacter(const char *identifier) {
    switch (identifier[0]) {
        case 'N': return equals(identifier, "NORTH") ? '2' : NOT_A_BUTTON;
        case 'S': return equals(identifier, "SOUTH") ? '4' : NOT_A_BUTTON;
        case 'W': return equals(identifier, "WEST") ? '5' : NOT_A_BUTTON;
        case 'E': return equals(identifier, "EAST") ? '3' : NOT_A_BUTTON;
        case 'O':
            if (equals(identifier, "OK")) return 'A';
            if (!startsWith(identifier, "OPEN_")) return NOT_A_BUTTON;
            if (equals(identifier + 5, "CLOSE_MENU")) return MENU_TOGGLE;
            return equals(identifier + 5, "MENU_S") ? 'C' : NOT_A_BUTTON;
        default: return NOT_A_BUTTON;
    }
}

}  // namespace

void handleButtonEvent(DriverInstance &instance, const char *identifier, const char *action) {
    if (!equals(action, KVDLL_ACTION_PRESS)) return;
    char character = buttonCharacter(identifier);
    if (character == NOT_A_BUTTON) return;
    if (character == MENU_TOGGLE) {
        // The module cannot see the camera's menu; it only alternates open
        // ('0') and close ('1'), starting with open.
        character = instance.menuOpen ? '1' : '0';
        instance.menuOpen = !instance.menuOpen;
    }
    sendFrame(instance, frameData("002194", character));
}

}  // namespace kvdll
