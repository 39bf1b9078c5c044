// The cameras on one line, as a host holds them: one module instance per
// address. Every call into the module goes through one lock, so no two calls
// on an instance overlap and frames for different cameras never interleave.
// Each frame goes out with its camera, whether the timer's refresh made it,
// and why it went out (for the log). A camera whose line holds as many of its
// actions as it takes is not called for another: the call answers "line
// busy", and the module, not having been called, stays as it was; so is no
// camera while the line's link is down ("line down: reconnecting"). To stop
// cameras at once (stopNow) their waiting frames are dropped first, and the
// stops go ahead of everything else on the line.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvdll_api.h"
#include "module/camera_parameters.h"
#include "session/frame_queue.h"

// What became of a call.
struct CameraCall {
    bool lineBusy = false;      // refused: the camera's actions waiting for the line are at their limit
    int32_t result = KVDLL_OK;  // the module's answer (execute); KVDLL_NOT_HANDLED for no such camera
    bool lineDown = false;      // refused: the line's link is down, reconnecting
};

class CameraSet {
public:
    CameraSet(const KvdllApi &api, FrameQueue &line) : api_(api), line_(line) {}
    ~CameraSet();  // releases every instance
    CameraSet(const CameraSet &) = delete;
    CameraSet &operator=(const CameraSet &) = delete;

    bool open(const std::vector<CameraSetup> &setups, std::string &error);
    std::vector<int> addresses() const;
    // What a refused call answers while the line's link is down.
    static constexpr const char LINE_DOWN[] = "line down: reconnecting";

    // A move is never busy: its frames replace the camera's older ones.
    CameraCall move(int address, int pan, int tilt, int zoom);
    // Busy for any code but the refresh and the drive (motion, like a move)
    // when the camera has no room for an action.
    CameraCall execute(int address, int32_t code, int32_t argument);
    CameraCall press(int address, const std::string &button);
    // Command 256 on every instance, one after another: the timer's tick.
    void refreshAll();
    // Stops the cameras now: drops every frame they have waiting but their
    // stops, then calls move 0 0 0 on each, so that the module sends a stop
    // to every camera it counts as moving, and the drive stop (command 19
    // with 0) on each whose drive was last set going. The stops, shown with
    // cause, go ahead of every other frame waiting. How many waiting frames
    // were dropped (the line says so too).
    size_t stopNow(const std::vector<int> &addresses, const std::string &cause);
    // stopNow on every camera: stop all, and the end of a run.
    size_t stopAll(const std::string &cause);

private:
    struct Camera {
        CameraSet *cameras;
        int address;
        DriverInstance *instance;
        bool driveGoing = false;  // the last drive command asked for motion
    };
    static int32_t KVDLL_CALL onFrame(intptr_t context, const uint8_t *frame, int32_t length);
    Camera *find(int address);

    const KvdllApi &api_;
    FrameQueue &line_;
    std::mutex lock_;
    std::string cause_;        // what the current call is for, shown beside its frames
    bool refreshing_ = false;  // the current call is the timer's refresh
    bool stopping_ = false;    // the current call stops the camera at once
    std::vector<std::unique_ptr<Camera>> cameras_;
};
