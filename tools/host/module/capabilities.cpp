/*
 * Reads the module's capability text into a Capabilities value. parseCapabilities parses a private
 * copy of the text with rapidxml, then takes the elements one after another and stops at the first
 * that is missing or malformed, with a message about it. The small readers above it turn absent
 * nodes into empty strings, so that a missing element fails the same check as an empty one. The
 * find methods look entries up afterwards.
 */
#include "module/capabilities.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_number.h"

namespace {

using Node = rapidxml::xml_node<>;

// A null node is allowed, so the result of a failed first_node can be passed straight in. An
// absent attribute and an empty one read the same.
std::string attribute(const Node *node, const char *name) {
    const rapidxml::xml_attribute<> *found = node != nullptr ? node->first_attribute(name) : nullptr;
    return found != nullptr ? std::string(found->value(), found->value_size()) : std::string();
}

// The text of the element itself.
std::string ownText(const Node *node) { return node != nullptr ? std::string(node->value(), node->value_size()) : ""; }

// The text of the first child element of that name.
std::string childText(const Node *node, const char *name) {
    return ownText(node != nullptr ? node->first_node(name) : nullptr);
}

bool parseRange(const std::string &text, int &low, int &high) {
    // The search starts at the second character, so something must stand before the dash: '1-256'
    // splits into 1 and 256, while '-5' has no separator and fails, as does an empty text.
    size_t dash = text.find('-', 1);
    long long first = 0, last = 0;
    // The first number is the lower bound for the second, which is why it must be parsed before
    // it: '5-5' passes and '9-3' fails. The outputs are written only when both are good.
    if (dash == std::string::npos || !parseInteger(text.substr(0, dash), 0, 1000000, first) ||
        !parseInteger(text.substr(dash + 1), first, 1000000, last))
        return false;
    low = static_cast<int>(first);
    high = static_cast<int>(last);
    return true;
}

// Takes 'X,Y' with both numbers from 0 to 100000, so '120,40' gives x 120 and y 40. On failure x
// and y keep their values.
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

bool readButtons(const Node *caps, std::vector<ButtonInfo> &buttons, std::string &error) {
    for (const Node *element = caps->first_node("element"); element != nullptr;
         element = element->next_sibling("element")) {
        // Elements of another type are passed over without an error.
        if (attribute(element, "type") != "button") continue;
        ButtonInfo button;
        button.id = attribute(element, "id");
        button.icon = attribute(element, "icon");
        button.label = attribute(element, "label");
        std::string position = attribute(element, "pos");
        // The id is checked before the position because the message about a bad position names the
        // button by it. Icon and label may be empty.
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

// The first match wins if an id occurs twice. The pointer leads into the vector and holds only as
// long as that is neither changed nor destroyed.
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

bool parseCapabilities(const char *text, Capabilities &capabilities, std::string &error) {
    if (text == nullptr) {
        error = "the module returned no capability text";
        return false;
    }
    // The checking module with no real module behind it hands over what it
    // found in place of the capability text.
    static const char CHECKER_WITHOUT_MODULE[] = "the checking module found no real module: ";
    // The length leaves out the terminating zero, so this tests for a prefix, and the whole text
    // with the reason after it becomes the message.
    if (std::strncmp(text, CHECKER_WITHOUT_MODULE, sizeof CHECKER_WITHOUT_MODULE - 1) == 0) {
        error = text;
        return false;
    }
    // The parser works in place, on a copy.
    std::vector<char> buffer(text, text + std::char_traits<char>::length(text) + 1);
    // The nodes point into buffer, which must therefore outlive the document. Whatever is kept is
    // copied into strings.
    rapidxml::xml_document<> document;
    try {
        // Without this flag rapidxml does not compare the name in a closing tag with the one that
        // was opened.
        document.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml::parse_error &failure) {
        error = std::string("the capability text is not well-formed XML: ") + failure.what() + " at offset " +
                std::to_string(failure.where<char>() - buffer.data());
        return false;
    }
    const Node *caps = document.first_node("caps");
    if (caps == nullptr) {
        error = "the capability text has no <caps> element";
        return false;
    }
    // Everything is gathered here and handed over at the end, so a failure leaves the caller's
    // capabilities unchanged.
    Capabilities result;
    std::string presets = childText(caps, "presetRange");
    if (!parseRange(presets, result.presetMin, result.presetMax)) {
        error = "<presetRange> is '" + presets + "', expected 'FIRST-LAST'";
        return false;
    }
    const Node *supports = caps->first_node("supports");
    long long ptz = 0;
    // Any nonzero integer counts as true. A missing <supports>, a missing attribute or a text that
    // is no number means false and is not an error.
    result.ptz = parseInteger(attribute(supports, "ptz"), INT32_MIN, INT32_MAX, ptz) && ptz != 0;
    result.focus = attribute(supports, "focus");
    for (const Node *parameter = caps->first_node("parameter"); parameter != nullptr;
         parameter = parameter->next_sibling("parameter")) {
        // Only the name is required; an empty element gives an empty default.
        ParameterInfo info{attribute(parameter, "name"), ownText(parameter)};
        if (info.name.empty()) {
            error = "a <parameter> element has no name";
            return false;
        }
        result.parameters.push_back(info);
    }
    if (!readButtons(caps, result.buttons, error)) return false;
    const Node *line = caps->first_node("interface");
    if (line == nullptr) {
        error = "the capability text has no <interface> element";
        return false;
    }
    result.interfaceType = childText(line, "type");
    // The reason comes from parseLineSettings, and the element's name is put in front of it.
    if (!parseLineSettings(childText(line, "settings"), result.line, error)) {
        error = "<interface>: " + error;
        return false;
    }
    long long interval = 0;
    std::string timer = childText(caps, "timerInterval");
    // The upper limit is one hour, and the whole range fits the int it is stored in.
    if (!parseInteger(timer, 1, 3600000, interval)) {
        error = "<timerInterval> is '" + timer + "', expected milliseconds from 1 to 3600000";
        return false;
    }
    result.timerIntervalMs = static_cast<int>(interval);
    capabilities = result;
    return true;
}
