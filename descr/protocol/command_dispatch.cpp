#include "protocol/command_dispatch.h"

#include "protocol/command_frame.h"
#include "protocol/hex_digit.h"
#include "protocol/motion.h"

namespace kvdll {
namespace {

// Both preset commands send "90300" and a code as two upper-case hex digits.
int32_t sendPreset(const DriverInstance &instance, int32_t preset, int offset) {
    if (preset < KVDLL_PRESET_MIN || preset > KVDLL_PRESET_MAX) return KVDLL_BAD_PRESET;
    const int code = preset + offset;
    sendFrame(instance, frameData("90300", hexDigit(code >> 4), hexDigit(code)));
    return KVDLL_OK;
}

// Command 19: direction '4' (negative) or '0' (positive) with speed 0 merged
// in, or the stop character '8'.
void sendDrive(const DriverInstance &instance, int32_t value) {
    const char drive = value == 0 ? '8' : (value < 0 ? '4' : '0');
    sendFrame(instance, frameData("903400", drive));
}

// Commands 32 and 33 are one switch; only switching on reaches the camera.
void sendSwitch(const DriverInstance &instance, bool on) {
    if (on) sendFrame(instance, frameData("9030057"));
}

}  // namespace

int32_t executeCommand(DriverInstance &instance, int32_t code, int32_t argument) {
    switch (code) {
        case KVDLL_CMD_DRIVE: sendDrive(instance, argument); return KVDLL_OK;
        case KVDLL_CMD_ACCEPTED_20:
        case KVDLL_CMD_ACCEPTED_104: return KVDLL_OK;
        case KVDLL_CMD_SWITCH_OFF:
        case KVDLL_CMD_SWITCH_ON: sendSwitch(instance, code == KVDLL_CMD_SWITCH_ON); return KVDLL_OK;
        case KVDLL_CMD_PRESET: return sendPreset(instance, argument, 0);
        case KVDLL_CMD_PRESET_PLUS_100: return sendPreset(instance, argument, 100);
        case KVDLL_CMD_REFRESH:
            // Hosts always get -1 for the refresh, whether or not it sent.
            refreshMotion(instance);
            return KVDLL_NOT_HANDLED;
        default: return KVDLL_NOT_HANDLED;
    }
}

}  // namespace kvdll
