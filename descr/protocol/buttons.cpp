// Presses of the seven buttons the capability text asks hosts to draw.
#include "command_frame.h"

namespace kvdll {
namespace {

struct Button {
    const char *identifier;
    char character;  // 0: the menu toggle, whose character follows menuOpen
};

// Compared in this order; the first equal identifier wins.
constexpr Button BUTTONS[] = {
    {"OPEN_CLOSE_MENU", 0}, {"OPEN_MENU_S", 'C'}, {"OK", 'A'},   {"NORTH", '2'},
    {"SOUTH", '4'},         {"WEST", '5'},        {"EAST", '3'},
};

// Byte-wise equality of two short texts, inline: a library call per table
// entry would cost more than the comparison itself. Stops at the first
// difference, so it never reads past either terminator.
bool sameText(const char *a, const char *b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == '\0') return true;
    }
    return false;
}

void pressButton(DriverInstance &instance, const char *identifier) {
    for (const Button &button : BUTTONS) {
        if (!sameText(identifier, button.identifier)) continue;
        char character = button.character;
        if (character == 0) {
            // The module cannot see the camera's menu; it only alternates
            // open ('0') and close ('1'), starting with open.
            character = instance.menuOpen ? '1' : '0';
            instance.menuOpen = !instance.menuOpen;
        }
        sendFrame(instance, frameData("002194", character));
        return;
    }
}

}  // namespace
}  // namespace kvdll

extern "C" KVDLL_API void KVDLL_CALL kvdll_handleEvent(DriverInstance *instance, const char *identifier,
                                                       const char *action) {
    if (instance == nullptr || identifier == nullptr || action == nullptr) return;
    if (!kvdll::sameText(action, KVDLL_ACTION_PRESS)) return;
    kvdll::pressButton(*instance, identifier);
}
