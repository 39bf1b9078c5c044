// What the module's capability text announces, read as the XML it is.
#pragma once

#include <string>
#include <vector>

#include "common/line_settings.h"

struct ParameterInfo {
    std::string name;
    std::string defaultValue;
};

struct ButtonInfo {
    std::string id;
    std::string icon;
    std::string label;  // empty when the button has none
    int x = 0;
    int y = 0;
};

struct Capabilities {
    int presetMin = 0;
    int presetMax = 0;
    bool ptz = false;
    std::string focus;
    std::vector<ParameterInfo> parameters;
    std::vector<ButtonInfo> buttons;
    std::string interfaceType;
    LineSettings line;
    int timerIntervalMs = 0;

    const ButtonInfo *findButton(const std::string &id) const;
    const ParameterInfo *findParameter(const std::string &name) const;
};

// False with a message naming the element that is missing or wrong.
bool parseCapabilities(const char *text, Capabilities &capabilities, std::string &error);
