#include "commands/panel_link.h"

#include "frames/frame_decoder.h"
#include "frames/frame_text.h"
#include "module/kvdll_api.h"

namespace {

// The module's speed scale for pan and tilt: the slowest and the fastest
// speed it tells apart.
constexpr int32_t SLOWEST_SPEED = 10;
constexpr int32_t FASTEST_SPEED = 12024;

}  // namespace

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
    facts.speedMin = SLOWEST_SPEED;
    facts.speedMax = FASTEST_SPEED;
    facts.timerIntervalMs = capabilities.timerIntervalMs;
    return facts;
}
