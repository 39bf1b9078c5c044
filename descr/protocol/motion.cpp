/*
 * Turns pan, tilt and zoom requests into frames and keeps the latest one for the refresh.
 * moveCamera compares each request with the remembered state to see which stops are due, then
 * stores the new data, which refreshMotion repeats while moving is set. One call can send two
 * frames: a zoom stop, then a motion or the pan and tilt stop.
 */
#include "protocol/motion.h"

#include "protocol/command_frame.h"
#include "protocol/speed_tables.h"
#include "wvcs850/frame_vocabulary.h"

namespace kvdll {
namespace {

int sign(int32_t v) { return (v > 0) - (v < 0); }

constexpr FrameData ZOOM_STOP = frameData(wvcs850::ZOOM_STOP);
constexpr FrameData PAN_AND_TILT_STOP = frameData(wvcs850::PAN_TILT_STOP);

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
        // Pan -500 with tilt 0 gives direction 8 and steps 4 and 0, so the data reads 9028840.
        const FrameData motion =
            frameData(wvcs850::PAN_TILT_PREFIX, wvcs850::PAN_TILT_DIRECTIONS[sign(pan) + 1][sign(tilt) + 1],
                      speedDigit(speedStep(PAN_STEPS, pan)), speedDigit(speedStep(TILT_STEPS, tilt)));
        sendFrame(instance, motion);
        instance.refreshData = motion;
        return;
    }
    if (panAndTiltEnd) sendFrame(instance, PAN_AND_TILT_STOP);
    if (zoom == 0) return;
    constexpr const char(&tail)[4] = wvcs850::ZOOM_SUFFIX;
    const FrameData zoomData =
        frameData(wvcs850::ZOOM_PREFIX, zoom < 0 ? wvcs850::ZOOM_OUT : wvcs850::ZOOM_IN, tail[0], tail[1], tail[2]);
    if (!panAndTiltEnd) sendFrame(instance, zoomData);
    // Stored even when only the stop went out, so the next refresh can start the zoom.
    instance.refreshData = zoomData;
}

void refreshMotion(const DriverInstance &instance) {
    if (instance.moving) sendFrame(instance, instance.refreshData);
}

}  // namespace kvdll
