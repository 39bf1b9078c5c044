/*
 * Passes line traffic on to the web panel and puts together the fixed facts the panel works from.
 * Frames and notes are stamped with the elapsed time and published as they come, while the facts
 * are derived once per call from the module's capabilities and the tool's constants.
 */
#include "commands/panel_link.h"

#include <iterator>

#include "commands/speed_steps.h"
#include "common/process_clock.h"
#include "frames/frame_decoder.h"
#include "frames/frame_text.h"
#include "kvdll_api.h"
#include "session/line_timing.h"

// Without a panel the frame is not even formatted, and the result is true either way. The pointer
// is loaded once, so the test and the call use the same panel even if panel_ changes in between.
bool PanelFeed::frame(const uint8_t *bytes, size_t length, const std::string &cause) {
    if (WebPanel *panel = panel_.load()) {
        panel->publishFrame({secondsStamp(elapsedSeconds()), hexBytes(bytes, length), printableBytes(bytes, length),
                             decodeFrame(bytes, length).meaning, cause});
    }
    return true;
}

void PanelFeed::note(const std::string &text) {
    if (WebPanel *panel = panel_.load()) panel->publishNote(secondsStamp(elapsedSeconds()), text);
}

PanelFacts panelFactsFor(const Capabilities &capabilities) {
    PanelFacts facts;
    for (const ButtonInfo &button : capabilities.buttons)
        facts.buttons.push_back({button.id, button.icon, button.label, button.x, button.y});
    facts.presetMin = capabilities.presetMin;
    facts.presetMax = capabilities.presetMax;
    // Named as the script language and the decoder name them.
    facts.presetCommands = {{KVDLL_CMD_PRESET, "preset"}, {KVDLL_CMD_PRESET_PLUS_100, "preset + 100"}};
    facts.speedSteps.assign(std::begin(SPEED_STEPS), std::end(SPEED_STEPS));
    facts.speedMin = KVDLL_SPEED_MIN;
    facts.speedMax = KVDLL_SPEED_MAX;
    facts.timerIntervalMs = capabilities.timerIntervalMs;
    const LineSettings &line = capabilities.line;
    facts.line.settings = line.text;
    facts.line.baud = line.baud;
    facts.line.framesPerSecond = framesPerSecond(line);
    // The cast cuts off any fraction of a microsecond.
    facts.line.frameMicroseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(lineTime(line, CAMERA_FRAME_BYTES)).count());
    facts.line.camerasPerInterval =
        camerasRefreshedEvery(line, std::chrono::milliseconds(capabilities.timerIntervalMs));
    return facts;
}
