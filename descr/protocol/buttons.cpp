#include "buttons.h"

#include "command_frame.h"

namespace kvdll {
namespace {

constexpr char MENU_TOGGLE = 0;  // the character follows menuOpen

struct Button {
    const char *identifier;
    char character;
};

constexpr Button OPEN_CLOSE_MENU{"OPEN_CLOSE_MENU", MENU_TOGGLE};
constexpr Button OPEN_MENU_S{"OPEN_MENU_S", 'C'};
constexpr Button OK{"OK", 'A'};
constexpr Button NORTH{"NORTH", '2'};
constexpr Button SOUTH{"SOUTH", '4'};
constexpr Button WEST{"WEST", '5'};
constexpr Button EAST{"EAST", '3'};

// Byte-wise equality of two texts; stops at the first difference, so it
// never reads past either terminator.
bool sameText(const char *a, const char *b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == '\0') return true;
    }
    return false;
}

// The one button an identifier can name, told by its first character, and
// for the two menu buttons by the character after their common "OPEN_";
// null when it can name none. The caller still compares the whole text.
const Button *candidateFor(const char *identifier) {
    switch (identifier[0]) {
        case 'N':
            return &NORTH;
        case 'S':
            return &SOUTH;
        case 'W':
            return &WEST;
        case 'E':
            return &EAST;
        case 'O':
            if (identifier[1] == 'K') return &OK;
            for (int i = 1; i < 5; ++i) {
                if (identifier[i] != "OPEN_"[i]) return nullptr;
            }
            return identifier[5] == 'C' ? &OPEN_CLOSE_MENU : &OPEN_MENU_S;
        default:
            return nullptr;
    }
}

}  // namespace

void handleButtonEvent(DriverInstance &instance, const char *identifier, const char *action) {
    if (!sameText(action, KVDLL_ACTION_PRESS)) return;
    const Button *button = candidateFor(identifier);
    if (button == nullptr || !sameText(identifier, button->identifier)) return;
    char character = button->character;
    if (character == MENU_TOGGLE) {
        // The module cannot see the camera's menu; it only alternates open
        // ('0') and close ('1'), starting with open.
        character = instance.menuOpen ? '1' : '0';
        instance.menuOpen = !instance.menuOpen;
    }
    sendFrame(instance, frameData("002194", character));
}

}  // namespace kvdll
