#include "motion.h"

#include "command_frame.h"
#include "speed_tables.h"

namespace kvdll {
namespace {

// Hosts may pass any 32-bit speed; times 100 it saturates rather than wraps,
// so a huge request is the top step with its sign.
int32_t hundredfold(int32_t v) {
    int64_t scaled = int64_t{v} * 100;
    if (scaled > INT32_MAX) return INT32_MAX;
    if (scaled < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

int sign(int32_t v) { return (v > 0) - (v < 0); }

// Direction character by the signs of pan and tilt, indexed [pan + 1][tilt + 1].
constexpr char DIRECTIONS[3][3] = {
    {'F', '8', '9'},  // pan negative: tilt negative, zero, positive
    {'E', '1', 'A'},  // pan zero
    {'D', 'C', 'B'},  // pan positive
};

// The camera zooms at one fixed speed, merged into the direction character.
constexpr char ZOOM_SPEED = 3;
constexpr char ZOOM_OUT = '4';
constexpr char ZOOM_IN = '0';

}  // namespace

void moveCamera(DriverInstance &instance, int32_t pan, int32_t tilt, int32_t zoom) {
    if (instance.lastZoom != 0 && zoom == 0) sendFrame(instance, frameData("9028000"));

    if (pan != 0 || tilt != 0 || instance.lastPan != 0 || instance.lastTilt != 0) {
        if (!instance.refreshing) {
            pan = hundredfold(pan);
            tilt = hundredfold(tilt);
        }
        QuantizedSpeed quantizedPan = quantizeSpeed(PAN_SPEEDS, pan);
        QuantizedSpeed quantizedTilt = quantizeSpeed(TILT_SPEEDS, tilt);
        pan = quantizedPan.value;
        tilt = quantizedTilt.value;
        sendFrame(instance, frameData("9028", DIRECTIONS[sign(pan) + 1][sign(tilt) + 1], speedDigit(quantizedPan.index),
                                      speedDigit(quantizedTilt.index)));
    } else if (zoom != 0) {
        const char direction = zoom < 0 ? ZOOM_OUT : ZOOM_IN;
        sendFrame(instance, frameData("902", static_cast<char>(direction | ZOOM_SPEED), '0', '0', '0'));
    }

    instance.lastPan = pan;
    instance.lastTilt = tilt;
    instance.lastZoom = zoom;
    instance.refreshing = false;
}

void refreshMotion(DriverInstance &instance) {
    // With nothing remembered the motion routine sends nothing and changes
    // nothing, so there is no separate test for rest: reading the memory
    // right after the previous call wrote it would stall back-to-back calls.
    instance.refreshing = true;
    moveCamera(instance, instance.lastPan, instance.lastTilt, instance.lastZoom);
}

}  // namespace kvdll

extern "C" KVDLL_API int32_t KVDLL_CALL kvdll_movePtz(DriverInstance *instance, int32_t pan, int32_t tilt,
                                                      int32_t zoom) {
    if (instance != nullptr) kvdll::moveCamera(*instance, pan, tilt, zoom);
    return KVDLL_OK;
}
