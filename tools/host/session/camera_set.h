// The cameras on one line, as a host holds them: one module instance per
// address. Every call into the module goes through one lock, so no two calls
// on an instance overlap and frames for different cameras never interleave.
// Each frame goes out with its camera, whether the timer's refresh made it,
// and why it went out (for the log).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/camera_parameters.h"
#include "module/kvdll_api.h"
#include "session/line_schedule.h"

// Takes a frame onto the line; false when the line takes no more.
using FrameQueue = std::function<bool(LineFrame)>;

class CameraSet {
public:
    CameraSet(const KvdllApi &api, FrameQueue queue) : api_(api), queue_(std::move(queue)) {}
    ~CameraSet();  // releases every instance
    CameraSet(const CameraSet &) = delete;
    CameraSet &operator=(const CameraSet &) = delete;

    bool open(const std::vector<CameraSetup> &setups, std::string &error);
    std::vector<int> addresses() const;

    void move(int address, int pan, int tilt, int zoom);
    int32_t execute(int address, int32_t code, int32_t argument);
    void press(int address, const std::string &button);
    // Command 256 on every instance, one after another: the timer's tick.
    void refreshAll();
    // A final move 0 0 0 on every camera, so none is left moving; the
    // cameras that were moving (the module sent them a stop).
    std::vector<int> stopAll();

private:
    struct Camera {
        CameraSet *cameras;
        int address;
        DriverInstance *instance;
    };
    static int32_t KVDLL_CALL onFrame(intptr_t context, const uint8_t *frame, int32_t length);
    Camera *find(int address);

    const KvdllApi &api_;
    FrameQueue queue_;
    std::mutex lock_;
    std::string cause_;        // what the current call is for, shown beside its frames
    bool refreshing_ = false;  // the current call is the timer's refresh
    int framesSent_ = 0;       // by the current call
    std::vector<std::unique_ptr<Camera>> cameras_;
};
