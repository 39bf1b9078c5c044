#include "module/capabilities.h"

#include <pugixml.hpp>

#include "common/text_number.h"

namespace {

bool parseRange(const std::string &text, int &low, int &high) {
    size_t dash = text.find('-', 1);
    long long first = 0, last = 0;
    if (dash == std::string::npos || !parseInteger(text.substr(0, dash), 0, 1000000, first) ||
        !parseInteger(text.substr(dash + 1), first, 1000000, last))
        return false;
    low = static_cast<int>(first);
    high = static_cast<int>(last);
    return true;
}

bool parsePosition(const std::string &text, int &x, int &y) {
    size_t comma = text.find(',');
    long long across = 0, down = 0;
    if (comma == std::string::npos || !parseInteger(text.substr(0, comma), 0, 100000, across) ||
        !parseInteger(text.substr(comma + 1), 0, 100000, down))
        return false;
    x = static_cast<int>(across);
    y = static_cast<int>(down);
    return true;
}

bool readButtons(const pugi::xml_node &caps, std::vector<ButtonInfo> &buttons, std::string &error) {
    for (pugi::xml_node element : caps.children("element")) {
        if (std::string(element.attribute("type").as_string()) != "button") continue;
        ButtonInfo button;
        button.id = element.attribute("id").as_string();
        button.icon = element.attribute("icon").as_string();
        button.label = element.attribute("label").as_string();
        std::string position = element.attribute("pos").as_string();
        if (button.id.empty()) {
            error = "a button element has no id";
            return false;
        }
        if (!parsePosition(position, button.x, button.y)) {
            error = "button " + button.id + " has pos '" + position + "', expected 'X,Y'";
            return false;
        }
        buttons.push_back(button);
    }
    return true;
}

}  // namespace

const ButtonInfo *Capabilities::findButton(const std::string &id) const {
    for (const ButtonInfo &button : buttons)
        if (button.id == id) return &button;
    return nullptr;
}

const ParameterInfo *Capabilities::findParameter(const std::string &name) const {
    for (const ParameterInfo &parameter : parameters)
        if (parameter.name == name) return &parameter;
    return nullptr;
}

bool parseLineSettings(const std::string &text, LineSettings &settings, std::string &error) {
    size_t comma = text.find(',');
    long long baud = 0;
    std::string frame = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    bool ok = comma != std::string::npos && parseInteger(text.substr(0, comma), 1, 10000000, baud) &&
              frame.size() == 3 && frame[0] >= '5' && frame[0] <= '8' &&
              std::string("NEOMS").find(frame[1]) != std::string::npos && (frame[2] == '1' || frame[2] == '2');
    if (!ok) {
        error = "line settings '" + text + "', expected BAUD,DPS such as 9600,8N1";
        return false;
    }
    settings.text = text;
    settings.baud = static_cast<int>(baud);
    settings.dataBits = frame[0] - '0';
    settings.parity = frame[1];
    settings.stopBits = frame[2] - '0';
    return true;
}

std::string describeLine(const LineSettings &settings) {
    const char *parity = settings.parity == 'N'   ? "no parity"
                         : settings.parity == 'E' ? "even parity"
                         : settings.parity == 'O' ? "odd parity"
                         : settings.parity == 'M' ? "mark parity"
                                                  : "space parity";
    return std::to_string(settings.baud) + " baud, " + std::to_string(settings.dataBits) + " data bits, " + parity +
           ", " + std::to_string(settings.stopBits) + (settings.stopBits == 1 ? " stop bit" : " stop bits");
}

bool parseCapabilities(const char *text, Capabilities &capabilities, std::string &error) {
    if (text == nullptr) {
        error = "the module returned no capability text";
        return false;
    }
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_string(text);
    if (!parsed) {
        error = std::string("the capability text is not well-formed XML: ") + parsed.description() + " at offset " +
                std::to_string(parsed.offset);
        return false;
    }
    pugi::xml_node caps = document.child("caps");
    if (!caps) {
        error = "the capability text has no <caps> element";
        return false;
    }
    Capabilities result;
    std::string presets = caps.child_value("presetRange");
    if (!parseRange(presets, result.presetMin, result.presetMax)) {
        error = "<presetRange> is '" + presets + "', expected 'FIRST-LAST'";
        return false;
    }
    pugi::xml_node supports = caps.child("supports");
    result.ptz = supports.attribute("ptz").as_int() != 0;
    result.focus = supports.attribute("focus").as_string();
    for (pugi::xml_node parameter : caps.children("parameter")) {
        ParameterInfo info{parameter.attribute("name").as_string(), parameter.child_value()};
        if (info.name.empty()) {
            error = "a <parameter> element has no name";
            return false;
        }
        result.parameters.push_back(info);
    }
    if (!readButtons(caps, result.buttons, error)) return false;
    pugi::xml_node line = caps.child("interface");
    if (!line) {
        error = "the capability text has no <interface> element";
        return false;
    }
    result.interfaceType = line.child_value("type");
    if (!parseLineSettings(line.child_value("settings"), result.line, error)) {
        error = "<interface>: " + error;
        return false;
    }
    long long interval = 0;
    std::string timer = caps.child_value("timerInterval");
    if (!parseInteger(timer, 1, 3600000, interval)) {
        error = "<timerInterval> is '" + timer + "', expected milliseconds from 1 to 3600000";
        return false;
    }
    result.timerIntervalMs = static_cast<int>(interval);
    capabilities = result;
    return true;
}
