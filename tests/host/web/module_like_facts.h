// The panel facts of the WV-CS850's capability text, as the tool would read
// them: seven buttons on a 3x3 grid, presets 1-64, the two preset commands.
#pragma once

#include "web/panel_facts.h"

inline PanelFacts moduleLikeFacts() {
    PanelFacts facts;
    facts.buttons = {{"OPEN_CLOSE_MENU", "Menu", "Open/close menu", 0, 0},
                     {"OK", "OK", "OK", 32, 32},
                     {"OPEN_MENU_S", "Menu", "Open special menu", 64, 0},
                     {"NORTH", "AR1N", "", 32, 0},
                     {"SOUTH", "AR1S", "", 32, 64},
                     {"WEST", "AR1W", "", 0, 32},
                     {"EAST", "AR1E", "", 64, 32}};
    facts.presetMin = 1;
    facts.presetMax = 64;
    facts.presetCommands = {{102, "preset"}, {103, "preset + 100"}};
    facts.speedMin = 10;
    facts.speedMax = 12024;
    facts.timerIntervalMs = 500;
    return facts;
}
