/*
 * Turns a host's numbered command into at most one camera frame and a result code. executeCommand
 * picks the case; the helpers choose the data characters and pass them to sendFrame, which puts
 * the instance's head and the end byte around them. The refresh alone draws on remembered motion,
 * which moveCamera leaves in the instance.
 */
#include "protocol/command_dispatch.h"

#include "protocol/command_frame.h"
#include "protocol/hex_digit.h"
#include "protocol/motion.h"
#include "wvcs850/frame_vocabulary.h"

namespace kvdll {
namespace {

// Both preset commands send the preset prefix and a code as two upper-case
// hex digits.
int32_t sendPreset(const DriverInstance &instance, int32_t preset, int codeOffset) {
    if (preset < KVDLL_PRESET_MIN || preset > KVDLL_PRESET_MAX) return KVDLL_BAD_PRESET;
    // Preset 5 with offset 100 gives 105, hex 69, so the data reads 9030069. hexDigit keeps only
    // four bits, so a code above 255 would lose its top digit unnoticed.
    const int code = preset + codeOffset;
    sendFrame(instance, frameData(wvcs850::PRESET_PREFIX, hexDigit(code >> 4), hexDigit(code)));
    return KVDLL_OK;
}

// Only the sign of value counts; its size never reaches the camera.
void sendDrive(const DriverInstance &instance, int32_t value) {
    const char drive =
        value == 0 ? wvcs850::DRIVE_STOP : (value < 0 ? wvcs850::DRIVE_NEGATIVE : wvcs850::DRIVE_POSITIVE);
    sendFrame(instance, frameData(wvcs850::DRIVE_PREFIX, drive));
}

void sendSwitch(const DriverInstance &instance, bool on) {
    if (on) sendFrame(instance, frameData(wvcs850::SWITCH_ON));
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
        case KVDLL_CMD_PRESET_PLUS_100: return sendPreset(instance, argument, wvcs850::PLUS_100_OFFSET);
        case KVDLL_CMD_REFRESH:
            // Hosts always get -1 for the refresh, whether or not it sent.
            refreshMotion(instance);
            return KVDLL_NOT_HANDLED;
        default: return KVDLL_NOT_HANDLED;
    }
}

}  // namespace kvdll
