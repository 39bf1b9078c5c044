#include "protocol/buttons.h"

#include <cstddef>

#include "protocol/command_frame.h"
#include "wvcs850/frame_vocabulary.h"

namespace kvdll {
namespace {

constexpr char NOT_A_BUTTON = 0;
constexpr char MENU_TOGGLE = 1;  // its character follows menuOpen

// Byte-wise equality of a text with a word, terminators included; stops at
// the first difference, so it never reads past the text's terminator.
bool equals(const char *text, const char *word) {
    for (size_t i = 0;; ++i) {
        if (text[i] != word[i]) return false;
        if (word[i] == '\0') return true;
    }
}

// The button character of the capability text's ids: one per id, but for
// OPEN_CLOSE_MENU, whose character alternates.
char buttonCharacter(const char *identifier) {
    if (equals(identifier, wvcs850::MENU_TOGGLE_ID)) return MENU_TOGGLE;
    for (const wvcs850::ButtonWord &button : wvcs850::BUTTONS) {
        if (equals(identifier, button.id)) return button.character;
    }
    return NOT_A_BUTTON;
}

}  // namespace

void handleButtonEvent(DriverInstance &instance, const char *identifier, const char *action) {
    if (!equals(action, KVDLL_ACTION_PRESS)) return;
    char character = buttonCharacter(identifier);
    if (character == NOT_A_BUTTON) return;
    if (character == MENU_TOGGLE) {
        // The module cannot see the camera's menu; it only alternates open
        // ('0') and close ('1'), starting with open.
        character = instance.menuOpen ? wvcs850::MENU_CLOSE : wvcs850::MENU_OPEN;
        instance.menuOpen = !instance.menuOpen;
    }
    sendFrame(instance, frameData(wvcs850::BUTTON_PREFIX, character));
}

}  // namespace kvdll
