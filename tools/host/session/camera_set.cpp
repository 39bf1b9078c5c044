/*
 * Turns host calls on camera addresses into calls on the module's instances and passes the frames
 * they make to the line's queue. A command checks the link or the queue's room first, sets the
 * cause, then calls the module. The module answers through onFrame, which stamps each frame with
 * the cause and flags of the call in progress. That shared state is valid only while the lock is
 * held.
 */
#include "session/camera_set.h"

CameraSet::~CameraSet() {
    std::lock_guard<std::mutex> guard(lock_);
    // The Camera objects outlive this loop, so a frame sent during release still finds its
    // context.
    for (auto &camera : cameras_) api_.release(camera->instance);
}

bool CameraSet::open(const std::vector<CameraSetup> &setups, std::string &error) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const CameraSetup &setup : setups) {
        // On the heap, because the module keeps this address as its callback context and the
        // vector may move its elements as it grows.
        auto camera = std::make_unique<Camera>(Camera{this, setup.address, nullptr});
        camera->instance =
            api_.init(reinterpret_cast<intptr_t>(camera.get()), 0, setup.parameterText.c_str(), &CameraSet::onFrame, 0);
        // Cameras opened before the failure stay in the set until the destructor releases them.
        if (camera->instance == nullptr) {
            error = "the module could not create an instance for camera " + std::to_string(setup.address);
            return false;
        }
        cameras_.push_back(std::move(camera));
    }
    return true;
}

std::vector<int> CameraSet::addresses() const {
    std::vector<int> result;
    for (const auto &camera : cameras_) result.push_back(camera->address);
    return result;
}

// Runs inside a module call whose caller already holds the lock; locking here would deadlock.
int32_t KVDLL_CALL CameraSet::onFrame(intptr_t context, const uint8_t *frame, int32_t length) {
    const Camera *camera = reinterpret_cast<Camera *>(context);
    CameraSet *cameras = camera->cameras;
    if (length <= 0) return 0;
    cameras->line_.push(LineFrame{camera->address, cameras->refreshing_, std::vector<uint8_t>(frame, frame + length),
                                  cameras->cause_, cameras->stopping_});
    return 0;
}

CameraSet::Camera *CameraSet::find(int address) {
    for (auto &camera : cameras_)
        if (camera->address == address) return camera.get();
    return nullptr;
}

CameraCall CameraSet::move(int address, int pan, int tilt, int zoom) {
    std::lock_guard<std::mutex> guard(lock_);
    if (line_.lineDown()) return {false, KVDLL_OK, true};
    // An unknown address gets the same default answer as a move that was made.
    if (Camera *camera = find(address)) {
        cause_.clear();
        api_.movePtz(camera->instance, pan, tilt, zoom);
    }
    return {};
}

CameraCall CameraSet::execute(int address, int32_t code, int32_t argument) {
    std::lock_guard<std::mutex> guard(lock_);
    Camera *camera = find(address);
    if (camera == nullptr) return {false, KVDLL_NOT_HANDLED};
    if (code != KVDLL_CMD_REFRESH && line_.lineDown()) return {false, KVDLL_OK, true};
    // Only this lock's holder queues frames of the camera, so the room
    // checked is there when the module sends.
    if (code != KVDLL_CMD_REFRESH && code != KVDLL_CMD_DRIVE && !line_.roomForAction(address)) return {true, KVDLL_OK};
    cause_.clear();
    const int32_t result = api_.execute(camera->instance, code, argument);
    // A refused drive command leaves the flag as it was: after an accepted argument of 1, only an
    // accepted 0 or stopNow clears it.
    if (code == KVDLL_CMD_DRIVE && result == KVDLL_OK) camera->driveGoing = argument != 0;
    return {false, result};
}

CameraCall CameraSet::press(int address, const std::string &button) {
    std::lock_guard<std::mutex> guard(lock_);
    Camera *camera = find(address);
    if (camera == nullptr) return {};
    if (line_.lineDown()) return {false, KVDLL_OK, true};
    if (!line_.roomForAction(address)) return {true, KVDLL_OK};
    cause_.clear();
    api_.handleEvent(camera->instance, button.c_str(), KVDLL_ACTION_PRESS);
    return {};
}

void CameraSet::refreshAll() {
    std::lock_guard<std::mutex> guard(lock_);
    cause_ = "refresh";
    refreshing_ = true;
    for (auto &camera : cameras_) api_.execute(camera->instance, KVDLL_CMD_REFRESH, 0);
    refreshing_ = false;
    cause_.clear();
}

size_t CameraSet::stopNow(const std::vector<int> &addresses, const std::string &cause) {
    std::lock_guard<std::mutex> guard(lock_);
    // Done under the same lock as the stops below, so no other call can queue a motion frame in
    // between.
    const size_t dropped = line_.clearForStop(addresses);
    cause_ = cause;
    stopping_ = true;
    for (int address : addresses) {
        Camera *camera = find(address);
        if (camera == nullptr) continue;
        // Made without asking whether the link is down, so the module is told of the stop either
        // way.
        api_.movePtz(camera->instance, 0, 0, 0);
        if (camera->driveGoing) api_.execute(camera->instance, KVDLL_CMD_DRIVE, 0);
        camera->driveGoing = false;
    }
    stopping_ = false;
    cause_.clear();
    return dropped;
}

size_t CameraSet::stopAll(const std::string &cause) { return stopNow(addresses(), cause); }
