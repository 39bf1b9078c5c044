#include "web/panel_json.h"

#include "web/json_object.h"

namespace {

std::string field(const char *name, const std::string &jsonValue) { return jsonString(name) + ":" + jsonValue; }
std::string field(const char *name, long long number) { return field(name, std::to_string(number)); }

}  // namespace

std::string panelFactsJson(const PanelFacts &facts, const std::vector<int> &cameras, std::chrono::milliseconds lease,
                           std::chrono::milliseconds heartbeat) {
    std::string cameraList;
    for (int address : cameras) cameraList += (cameraList.empty() ? "" : ",") + std::to_string(address);
    std::string buttons;
    for (const PanelButton &button : facts.buttons) {
        buttons += std::string(buttons.empty() ? "" : ",") + "{" + field("id", jsonString(button.id)) + "," +
                   field("icon", jsonString(button.icon)) + "," + field("label", jsonString(button.label)) + "," +
                   field("x", button.x) + "," + field("y", button.y) + "}";
    }
    std::string presetCommands;
    for (const PresetCommand &command : facts.presetCommands) {
        presetCommands += std::string(presetCommands.empty() ? "" : ",") + "{" + field("code", command.code) + "," +
                          field("name", jsonString(command.name)) + "}";
    }
    std::string speedSteps;
    for (int32_t speed : facts.speedSteps) speedSteps += (speedSteps.empty() ? "" : ",") + std::to_string(speed);
    const PanelFacts::Line &wire = facts.line;
    std::string line = "{" + field("settings", jsonString(wire.settings)) + "," + field("baud", wire.baud) + "," +
                       field("framesPerSecond", wire.framesPerSecond) + "," +
                       field("frameMicroseconds", wire.frameMicroseconds) + "," +
                       field("camerasPerInterval", wire.camerasPerInterval) + "}";
    return "{" + field("cameras", "[" + cameraList + "]") + "," + field("buttons", "[" + buttons + "]") + "," +
           field("presetMin", facts.presetMin) + "," + field("presetMax", facts.presetMax) + "," +
           field("presetCommands", "[" + presetCommands + "]") + "," + field("speedMin", facts.speedMin) + "," +
           field("speedMax", facts.speedMax) + "," + field("speedSteps", "[" + speedSteps + "]") + "," +
           field("timerIntervalMs", facts.timerIntervalMs) + "," + field("line", line) + "," +
           field("leaseMs", lease.count()) + "," + field("heartbeatMs", heartbeat.count()) + "}";
}

std::string heartbeatAnswerJson(bool leased, bool takenOver) {
    return "{" + field("leased", leased ? "true" : "false") + "," + field("takenOver", takenOver ? "true" : "false") +
           "}";
}

std::string helloEventJson(bool lineFailed, const std::string &lineMessage) {
    return "{" + field("type", jsonString("hello")) + "," + field("lineFailed", lineFailed ? "true" : "false") + "," +
           field("message", jsonString(lineMessage)) + "}";
}

std::string frameEventJson(const FrameLine &frame) {
    return "{" + field("type", jsonString("frame")) + "," + field("stamp", jsonString(frame.stamp)) + "," +
           field("hex", jsonString(frame.hex)) + "," + field("text", jsonString(frame.printable)) + "," +
           field("meaning", jsonString(frame.meaning)) + "," + field("cause", jsonString(frame.cause)) + "}";
}

std::string noteEventJson(const std::string &stamp, const std::string &text) {
    return "{" + field("type", jsonString("note")) + "," + field("stamp", jsonString(stamp)) + "," +
           field("text", jsonString(text)) + "}";
}

std::string lineFailedEventJson(const std::string &message) {
    return "{" + field("type", jsonString("line-failed")) + "," + field("message", jsonString(message)) + "}";
}

std::string leaseStopEventJson(int address, std::chrono::milliseconds lease) {
    std::string message = "no word from the page for " + std::to_string(lease.count()) +
                          " ms: the server stopped camera " + std::to_string(address);
    return "{" + field("type", jsonString("lease-stop")) + "," + field("address", address) + "," +
           field("message", jsonString(message)) + "}";
}

std::string droppedEventJson(size_t count) {
    return "{" + field("type", jsonString("dropped")) + "," + field("count", static_cast<long long>(count)) + "}";
}

std::string errorJson(const std::string &message) { return "{" + field("error", jsonString(message)) + "}"; }
