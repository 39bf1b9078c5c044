/*
 * Finds a button by id or a preset command by code; the pointer aims into the list itself, or is
 * null when nothing matches.
 */
#include "web/panel_facts.h"

const PanelButton *PanelFacts::findButton(const std::string &id) const {
    for (const PanelButton &button : buttons)
        if (button.id == id) return &button;
    return nullptr;
}

const PresetCommand *PanelFacts::findPresetCommand(int32_t code) const {
    for (const PresetCommand &command : presetCommands)
        if (command.code == code) return &command;
    return nullptr;
}
