// The cameras on one line, as a host holds them: one module instance per
// address. Every call into the module goes through one lock, so no two calls
// on an instance overlap and frames for different cameras never interleave.
// Each frame goes out with its camera, whether the timer's refresh made it,
// and why it went out (for the log). A camera whose line holds as many of its
// actions as it takes is not called for another: the call answers "line
// busy", and the module, not having been called, stays as it was; so is no
// camera while the line's link is down ("line down: reconnecting").
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/camera_parameters.h"
#include "module/kvdll_api.h"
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
    // Busy for any code but the refresh when the camera has no room for an
    // action.
    CameraCall execute(int address, int32_t code, int32_t argument);
    CameraCall press(int address, const std::string &button);
    // Command 256 on every instance, one after another: the timer's tick.
    void refreshAll();
    // A final move 0 0 0 on every camera, so that the module sends a stop to
    // every camera it counts as moving; its frames go out for the cause.
    void stopAll(const std::string &cause = "stop on exit");

private:
    struct Camera {
        CameraSet *cameras;
        int address;
        DriverInstance *instance;
    };
    static int32_t KVDLL_CALL onFrame(intptr_t context, const uint8_t *frame, int32_t length);
    Camera *find(int address);

    const KvdllApi &api_;
    FrameQueue &line_;
    std::mutex lock_;
    std::string cause_;        // what the current call is for, shown beside its frames
    bool refreshing_ = false;  // the current call is the timer's refresh
    std::vector<std::unique_ptr<Camera>> cameras_;
};
