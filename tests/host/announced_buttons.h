// The buttons the WV-CS850's capability text announces, in its order and on
// its grid (pitch 32): what the tool must read from the module, and what the
// web panel's tests give the panel as the module's.
#pragma once

struct AnnouncedButton {
    const char *id, *icon, *label;
    int x, y;
};

inline constexpr AnnouncedButton ANNOUNCED_BUTTONS[] = {{"OPEN_CLOSE_MENU", "Menu", "Open/close menu", 0, 0},
                                                        {"OK", "OK", "OK", 32, 32},
                                                        {"OPEN_MENU_S", "Menu", "Open special menu", 64, 0},
                                                        {"NORTH", "AR1N", "", 32, 0},
                                                        {"SOUTH", "AR1S", "", 32, 64},
                                                        {"WEST", "AR1W", "", 0, 32},
                                                        {"EAST", "AR1E", "", 64, 32}};
