#include "protocol/motion.h"

#include "protocol/command_frame.h"
#include "protocol/speed_tables.h"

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
// The motion frame for no pan and no tilt: direction '1', both speeds 0.
constexpr FrameData PAN_AND_TILT_STOP = frameData("9028100");

}  // namespace

void moveCamera(DriverInstance &instance, int32_t pan, int32_t tilt, int32_t zoom) {
    if (instance.lastZoom != 0 && zoom == 0) sendFrame(instance, ZOOM_STOP);
    instance.lastZoom = zoom;

    // Pan and tilt take precedence over zoom: while they move, no zoom frame
    // goes out, and when they end, their stop does, and a zoom on a later call.
    const bool panOrTilt = pan != 0 || tilt != 0;
    const bool panAndTiltEnd = !panOrTilt && instance.panOrTiltMoving;
    instance.panOrTiltMoving = panOrTilt;
    instance.moving = panOrTilt || zoom != 0;
    if (panOrTilt) {
        const FrameData motion =
            frameData("9028", DIRECTIONS[sign(pan) + 1][sign(tilt) + 1], speedDigit(speedStep(PAN_STEPS, pan)),
                      speedDigit(speedStep(TILT_STEPS, tilt)));
        sendFrame(instance, motion);
        instance.refreshData = motion;
        return;
    }
    if (panAndTiltEnd) sendFrame(instance, PAN_AND_TILT_STOP);
    if (zoom == 0) return;
    const FrameData zoomData = frameData("902", zoom < 0 ? ZOOM_OUT : ZOOM_IN, '0', '0', '0');
    if (!panAndTiltEnd) sendFrame(instance, zoomData);
    instance.refreshData = zoomData;
}

void refreshMotion(const DriverInstance &instance) {
    if (instance.moving) sendFrame(instance, instance.refreshData);
}

}  // namespace kvdll
