/*
 * Builds the JSON texts of the panel's answers and events. Each function lays out one object and
 * hands it to jsonText, which puts it on a single line and replaces broken UTF-8, so odd bytes in
 * a frame or message cannot make it throw. Events carry a "type" member by which the page can tell
 * them apart; answers have none.
 */
#include "web/panel_json.h"

#include "web/json_object.h"

std::string panelFactsJson(const PanelFacts &facts, const std::vector<int> &cameras, std::chrono::milliseconds lease,
                           std::chrono::milliseconds heartbeat) {
    // Starts as an explicit array so that an empty list is written as [] and not as null.
    Json buttons = Json::array();
    for (const PanelButton &button : facts.buttons)
        buttons.push_back(
            {{"id", button.id}, {"icon", button.icon}, {"label", button.label}, {"x", button.x}, {"y", button.y}});
    Json presetCommands = Json::array();
    for (const PresetCommand &command : facts.presetCommands)
        presetCommands.push_back({{"code", command.code}, {"name", command.name}});
    const PanelFacts::Line &wire = facts.line;
    const Json line = {{"settings", wire.settings},
                       {"baud", wire.baud},
                       {"framesPerSecond", wire.framesPerSecond},
                       {"frameMicroseconds", wire.frameMicroseconds},
                       {"camerasPerInterval", wire.camerasPerInterval}};
    return jsonText({{"cameras", cameras},
                     {"buttons", buttons},
                     {"presetMin", facts.presetMin},
                     {"presetMax", facts.presetMax},
                     {"presetCommands", presetCommands},
                     {"speedMin", facts.speedMin},
                     {"speedMax", facts.speedMax},
                     {"speedSteps", facts.speedSteps},
                     {"timerIntervalMs", facts.timerIntervalMs},
                     {"line", line},
                     {"leaseMs", lease.count()},
                     {"heartbeatMs", heartbeat.count()}});
}

// With both flags false the camera has no lease to renew: it ran out, or the camera was stopped.
std::string heartbeatAnswerJson(bool leased, bool takenOver) {
    return jsonText({{"leased", leased}, {"takenOver", takenOver}});
}

// Given to a page as it subscribes, so one opened after a failure learns of it; the message is
// empty while the line is good.
std::string helloEventJson(bool lineFailed, const std::string &lineMessage) {
    return jsonText({{"type", "hello"}, {"lineFailed", lineFailed}, {"message", lineMessage}});
}

std::string frameEventJson(const FrameLine &frame) {
    return jsonText({{"type", "frame"},
                     {"stamp", frame.stamp},
                     {"hex", frame.hex},
                     {"text", frame.printable},
                     {"meaning", frame.meaning},
                     {"cause", frame.cause}});
}

std::string noteEventJson(const std::string &stamp, const std::string &text) {
    return jsonText({{"type", "note"}, {"stamp", stamp}, {"text", text}});
}

std::string lineFailedEventJson(const std::string &message) {
    return jsonText({{"type", "line-failed"}, {"message", message}});
}

// For a lease of 1000 ms and camera 3 the message reads "no word from the page for 1000 ms: the
// server stopped camera 3".
std::string leaseStopEventJson(int address, std::chrono::milliseconds lease) {
    std::string message = "no word from the page for " + std::to_string(lease.count()) +
                          " ms: the server stopped camera " + std::to_string(address);
    return jsonText({{"type", "lease-stop"}, {"address", address}, {"message", message}});
}

std::string droppedEventJson(size_t count) { return jsonText({{"type", "dropped"}, {"count", count}}); }

// The body of each refusal the panel makes, whatever its status.
std::string errorJson(const std::string &message) { return jsonText({{"error", message}}); }
