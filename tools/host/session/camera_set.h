// The cameras on one line, as a host holds them: one module instance per
// address. Every call into the module goes through one lock, so no two calls
// on an instance overlap and frames for different cameras never interleave.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frames/frame_sink.h"
#include "module/camera_parameters.h"
#include "module/kvdll_api.h"

class CameraSet {
public:
    CameraSet(const KvdllApi &api, FrameSink &sink) : api_(api), sink_(sink) {}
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
    // A final move 0 0 0 on every camera, so none is left moving: the
    // cameras that were moving (the module sent them a stop), and those whose
    // stop did not go out.
    struct StopReport {
        std::vector<int> stopped;
        std::vector<int> lost;
    };
    StopReport stopAll();

private:
    struct Camera {
        CameraSet *cameras;
        int address;
        DriverInstance *instance;
    };
    static int32_t KVDLL_CALL onFrame(intptr_t context, const uint8_t *frame, int32_t length);
    Camera *find(int address);

    const KvdllApi &api_;
    FrameSink &sink_;
    std::mutex lock_;
    std::string cause_;   // what the current call is for, shown beside its frames
    int framesSent_ = 0;  // by the current call
    int framesLost_ = 0;
    std::vector<std::unique_ptr<Camera>> cameras_;
};
