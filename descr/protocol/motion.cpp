#include "motion.h"

#include "command_frame.h"
#include "speed_tables.h"

namespace kvdll {
namespace {

int sign(int32_t v) { return (v > 0) - (v < 0); }

// Direction character by the signs of pan and tilt, indexed [pan + 1][tilt + 1].
constexpr char DIRECTIONS[3][3] = {
    {'F', '8', '9'},  // pan negative: tilt negative, zero, positive
    {'E', '1', 'A'},  // pan zero
    {'D', 'C', 'B'},  // pan positive
};

// The zoom characters: the camera's direction characters '4' (out) and '0'
// (in) with the low bits 3 set.
constexpr char ZOOM_OUT = '7';
constexpr char ZOOM_IN = '3';

constexpr FrameData ZOOM_STOP = frameData("9028000");

}  // namespace

void moveCamera(DriverInstance &instance, int32_t pan, int32_t tilt, int32_t zoom) {
    if (instance.lastZoom != 0 && zoom == 0) sendFrame(instance, ZOOM_STOP);

    const QuantizedSpeed quantizedPan = quantizeSpeed(PAN_SPEEDS, pan);
    const QuantizedSpeed quantizedTilt = quantizeSpeed(TILT_SPEEDS, tilt);
    const FrameData motion = frameData("9028", DIRECTIONS[sign(pan) + 1][sign(tilt) + 1],
                                       speedDigit(quantizedPan.index), speedDigit(quantizedTilt.index));
    const FrameData zoomData = frameData("902", zoom < 0 ? ZOOM_OUT : ZOOM_IN, '0', '0', '0');

    // Pan and tilt take precedence over zoom, and a remembered pan or tilt is
    // stopped (direction '1', speeds 0) before a zoom can go out.
    const bool panOrTilt = pan != 0 || tilt != 0;
    if (panOrTilt || instance.lastPan != 0 || instance.lastTilt != 0) {
        sendFrame(instance, motion);
    } else if (zoom != 0) {
        sendFrame(instance, zoomData);
    }

    instance.lastPan = quantizedPan.value;
    instance.lastTilt = quantizedTilt.value;
    instance.lastZoom = zoom;
    // What this request would send if it came again with nothing to stop.
    instance.moving = panOrTilt || zoom != 0;
    instance.refreshData = panOrTilt ? motion : zoomData;
}

void refreshMotion(const DriverInstance &instance) {
    if (instance.moving) sendFrame(instance, instance.refreshData);
}

}  // namespace kvdll
