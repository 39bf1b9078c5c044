// Presses of the seven buttons the capability text asks hosts to draw.
#include <cstring>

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

void pressButton(DriverInstance &instance, const char *identifier) {
    for (const Button &button : BUTTONS) {
        if (std::strcmp(identifier, button.identifier) != 0) continue;
        char character = button.character;
        if (character == 0) {
            // The module cannot see the camera's menu; it only alternates
            // open ('0') and close ('1'), starting with open.
            character = instance.menuOpen ? '1' : '0';
            instance.menuOpen = !instance.menuOpen;
        }
        const char data[FRAME_DATA_SIZE] = {'0', '0', '2', '1', '9', '4', character};
        sendFrame(instance, data);
        return;
    }
}

}  // namespace
}  // namespace kvdll

extern "C" KVDLL_API void KVDLL_CALL kvdll_handleEvent(DriverInstance *instance, const char *identifier,
                                                       const char *action) {
    if (instance == nullptr || identifier == nullptr || action == nullptr) return;
    if (std::strcmp(action, KVDLL_ACTION_PRESS) != 0) return;
    kvdll::pressButton(*instance, identifier);
}
