// The panel facts of the WV-CS850's capability text, as the tool would read
// them: seven buttons on a 3x3 grid, presets 1-64, the two preset commands,
// and a line of 9600 baud.
#pragma once

#include "announced_buttons.h"
#include "web/panel_facts.h"

inline PanelFacts moduleLikeFacts() {
    PanelFacts facts;
    for (const AnnouncedButton &button : ANNOUNCED_BUTTONS)
        facts.buttons.push_back({button.id, button.icon, button.label, button.x, button.y});
    facts.presetMin = 1;
    facts.presetMax = 64;
    facts.presetCommands = {{102, "preset"}, {103, "preset + 100"}};
    facts.speedMin = 10;
    facts.speedMax = 12024;
    facts.timerIntervalMs = 500;
    facts.line = {"9600,8N1", 9600, 48, 20833, 24};
    return facts;
}
