/*
 * Turns the panel's facts, camera motions, frames and messages into the JSON texts that the HTTP
 * answers and the event streams carry. The functions keep no state: they build an object from
 * their arguments and hand it to jsonText. Texts for the event streams carry a "type" field by
 * which a page can tell them apart, while answers to requests have none. motionJson gives the
 * snapshot and the motion events one common shape for a camera.
 */
#include "web/panel_json.h"

#include "web/json_object.h"

namespace {

Json motionJson(const CameraMotion &motion) {
    // A camera whose motion is unknown gets no pan, tilt, zoom or page at all, so a reader must
    // look at "known" first and cannot mistake missing numbers for a standstill.
    if (!motion.known) return {{"address", motion.address}, {"known", false}};
    return {{"address", motion.address}, {"known", true},       {"pan", motion.pan},
            {"tilt", motion.tilt},       {"zoom", motion.zoom}, {"page", motion.page}};
}

}  // namespace

std::string panelFactsJson(const PanelFacts &facts, const std::vector<int> &cameras, std::chrono::milliseconds lease,
                           std::chrono::milliseconds heartbeat, const std::vector<CameraMotion> &motions) {
    Json shown = Json::array();
    for (const CameraMotion &motion : motions) shown.push_back(motionJson(motion));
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
                     {"heartbeatMs", heartbeat.count()},
                     {"motions", shown}});
}

// The caller sets at most one of the three flags. All are false when no other page has the camera
// but the lease could not be renewed.
std::string heartbeatAnswerJson(bool leased, bool takenOver, bool stoppedAll) {
    return jsonText({{"leased", leased}, {"takenOver", takenOver}, {"stoppedAll", stoppedAll}});
}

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

std::string leaseEndedCause(std::chrono::milliseconds lease) {
    const long long ms = lease.count();
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 before cutting the first digit keeps the leading zeros of the fraction: 1050
        // ms leaves 50, which becomes "1050", then "050", and without its trailing zero "05", so
        // the text says 1.05 s. The remainder is not zero here, so the search finds a digit other
        // than 0.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        seconds += "." + fraction;
    }
    return "lease ended: the page was silent for " + seconds + " s";
}

std::string leaseStopEventJson(int address, const std::string &cause) {
    std::string message = cause + ": kvhost stopped camera " + std::to_string(address);
    return jsonText({{"type", "lease-stop"}, {"address", address}, {"message", message}});
}

std::string motionEventJson(const CameraMotion &motion, const std::string &how) {
    // Starts from the snapshot's shape and adds two keys, so a page can read a camera's state the
    // same way from the panel facts and from this event.
    Json event = motionJson(motion);
    event["type"] = "motion";
    event["how"] = how;
    return jsonText(event);
}

std::string stopAllEventJson(const std::string &page) { return jsonText({{"type", "stop-all"}, {"page", page}}); }

std::string droppedEventJson(size_t count) { return jsonText({{"type", "dropped"}, {"count", count}}); }

std::string errorJson(const std::string &message) { return jsonText({{"error", message}}); }
