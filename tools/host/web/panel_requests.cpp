/*
 * Reads the JSON body of each panel request and refuses what does not fit. Every reader builds a
 * Fields object on the body, takes the fields it expects by name and type, and calls complete()
 * once all are taken, which refuses leftovers. The checks stop at the first failure, so the
 * caller's error string holds the reason for that one. On false the request may be partly filled
 * and must not be used.
 */
#include "web/panel_requests.h"

#include <algorithm>
#include <set>

#include "common/text_list.h"
#include "web/json_object.h"

namespace {

// A value as a refusal quotes it: its JSON text, cut short.
std::string shown(const Json &value) {
    // A string is cut before it is quoted, so its closing quote survives; other values are cut
    // after they are turned into text.
    return value.is_string() ? jsonString(value.get<std::string>().substr(0, 64)) : jsonText(value).substr(0, 64);
}

// The integer held, when it lies within low..high.
bool integerWithin(const Json &value, int64_t low, int64_t high, int64_t &number) {
    // Unsigned values come first because one above the int64_t range, such as 9223372036854775808,
    // would turn negative if read as int64_t and could then pass a low bound. A negative high is
    // ruled out before the cast, which would make a huge limit of it.
    if (value.is_number_unsigned()) {
        const uint64_t magnitude = value.get<uint64_t>();
        if (high < 0 || magnitude > static_cast<uint64_t>(high)) return false;
        number = static_cast<int64_t>(magnitude);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else {
        // Fractions land here too, so 5.0 is refused although its value is whole.
        return false;
    }
    return number >= low && number <= high;
}

std::string listed(const std::vector<int> &numbers) { return numbers.empty() ? "none" : joinedList(numbers); }

// The fields of one body: each is taken once, and whatever is left over is
// an unknown field.
class Fields {
public:
    Fields(const std::string &body, std::string &error) : error_(error) {
        valid_ = parseJsonObject(body, object_, error_);
        // error_ is the caller's own string and already holds the parser's reason, which is kept
        // behind the prefix.
        if (!valid_) error_ = "the body is not a flat JSON object: " + error_;
    }
    bool valid() const { return valid_; }

    bool integer(const char *name, int64_t low, int64_t high, int64_t &value) {
        const Json *field = take(name);
        if (field == nullptr) return false;
        if (!integerWithin(*field, low, high, value)) {
            error_ = std::string(name) + " must be an integer from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", got " + shown(*field);
            return false;
        }
        return true;
    }
    bool int32(const char *name, int32_t &value) {
        int64_t wide = 0;
        // The bounds make the narrowing below lossless: 2147483648 is refused here instead of
        // wrapping.
        if (!integer(name, INT32_MIN, INT32_MAX, wide)) return false;
        value = static_cast<int32_t>(wide);
        return true;
    }
    bool text(const char *name, std::string &value) {
        const Json *field = take(name);
        if (field == nullptr) return false;
        if (!field->is_string()) {
            error_ = std::string(name) + " must be a string, got " + shown(*field);
            return false;
        }
        value = field->get<std::string>();
        return true;
    }
    bool camera(const std::vector<int> &cameras, int &address) {
        int32_t value = 0;
        if (!int32("address", value)) return false;
        if (std::find(cameras.begin(), cameras.end(), value) == cameras.end()) {
            error_ =
                "address " + std::to_string(value) + " is not a camera on this line (cameras: " + listed(cameras) + ")";
            return false;
        }
        address = value;
        return true;
    }
    // True when every field of the body was taken.
    bool complete() {
        // Must come after every expected field has been taken, since a field not yet taken counts
        // as unknown. Only the first leftover is named.
        const auto fields = object_.items();
        const auto unknown = std::find_if(fields.begin(), fields.end(),
                                          [this](const auto &field) { return taken_.count(field.key()) == 0; });
        if (unknown == fields.end()) return true;
        error_ = "unknown field " + jsonString(unknown.key().substr(0, 64));
        return false;
    }

private:
    const Json *take(const char *name) {
        auto field = object_.find(name);
        if (field == object_.end()) {
            error_ = std::string("missing field ") + name;
            return nullptr;
        }
        taken_.insert(name);
        // Points into object_, so it is good only as long as this Fields object.
        return &*field;
    }

    std::string &error_;
    Json object_;
    std::set<std::string> taken_;
    bool valid_ = false;
};

}  // namespace

bool readMoveRequest(const std::string &body, const std::vector<int> &cameras, MoveRequest &request,
                     std::string &error) {
    Fields fields(body, error);
    return fields.valid() && fields.camera(cameras, request.address) && fields.int32("pan", request.pan) &&
           fields.int32("tilt", request.tilt) && fields.int32("zoom", request.zoom) && fields.complete();
}

bool readHeartbeatRequest(const std::string &body, const std::vector<int> &cameras, int &address, std::string &error) {
    Fields fields(body, error);
    return fields.valid() && fields.camera(cameras, address) && fields.complete();
}

bool readPressRequest(const std::string &body, const std::vector<int> &cameras, const PanelFacts &facts,
                      PressRequest &request, std::string &error) {
    Fields fields(body, error);
    if (!fields.valid() || !fields.camera(cameras, request.address) || !fields.text("button", request.button) ||
        !fields.complete())
        return false;
    if (facts.findButton(request.button) == nullptr) {
        error = "button " + jsonString(request.button.substr(0, 64)) + " is not one the module announces";
        return false;
    }
    return true;
}

bool readPresetRequest(const std::string &body, const std::vector<int> &cameras, const PanelFacts &facts,
                       PresetRequest &request, std::string &error) {
    Fields fields(body, error);
    if (!fields.valid() || !fields.camera(cameras, request.address) || !fields.int32("code", request.code))
        return false;
    // Checked before the preset number, so a body with a wrong code is told the known codes even
    // when its preset is missing or out of range too.
    if (facts.findPresetCommand(request.code) == nullptr) {
        std::string known;
        for (const PresetCommand &command : facts.presetCommands)
            known += (known.empty() ? "" : ", ") + std::to_string(command.code) + " " + command.name;
        error = "code " + std::to_string(request.code) + " is not a preset command (" + known + ")";
        return false;
    }
    int64_t preset = 0;
    if (!fields.integer("preset", facts.presetMin, facts.presetMax, preset) || !fields.complete()) return false;
    request.preset = static_cast<int32_t>(preset);
    return true;
}

bool readStopRequest(const std::string &body, std::string &error) {
    // Only an empty object passes: {"address":1} is refused for its unknown field, so a client
    // cannot take the stop of all cameras for a stop of one.
    Fields fields(body, error);
    return fields.valid() && fields.complete();
}
