#include "session/camera_set.h"

CameraSet::~CameraSet() {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto &camera : cameras_) api_.release(camera->instance);
}

bool CameraSet::open(const std::vector<CameraSetup> &setups, std::string &error) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const CameraSetup &setup : setups) {
        auto camera = std::make_unique<Camera>(Camera{this, setup.address, nullptr});
        camera->instance =
            api_.init(reinterpret_cast<intptr_t>(camera.get()), 0, setup.parameterText.c_str(), &CameraSet::onFrame, 0);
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

int32_t KVDLL_CALL CameraSet::onFrame(intptr_t context, const uint8_t *frame, int32_t length) {
    CameraSet *cameras = reinterpret_cast<Camera *>(context)->cameras;
    if (length <= 0) return 0;
    ++cameras->framesSent_;
    if (!cameras->sink_.frame(frame, static_cast<size_t>(length), cameras->cause_)) ++cameras->framesLost_;
    return 0;
}

CameraSet::Camera *CameraSet::find(int address) {
    for (auto &camera : cameras_)
        if (camera->address == address) return camera.get();
    return nullptr;
}

void CameraSet::move(int address, int pan, int tilt, int zoom) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Camera *camera = find(address)) {
        cause_.clear();
        api_.movePtz(camera->instance, pan, tilt, zoom);
    }
}

int32_t CameraSet::execute(int address, int32_t code, int32_t argument) {
    std::lock_guard<std::mutex> guard(lock_);
    Camera *camera = find(address);
    if (camera == nullptr) return KVDLL_NOT_HANDLED;
    cause_.clear();
    return api_.execute(camera->instance, code, argument);
}

void CameraSet::press(int address, const std::string &button) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Camera *camera = find(address)) {
        cause_.clear();
        api_.handleEvent(camera->instance, button.c_str(), KVDLL_ACTION_PRESS);
    }
}

void CameraSet::refreshAll() {
    std::lock_guard<std::mutex> guard(lock_);
    cause_ = "refresh";
    for (auto &camera : cameras_) api_.execute(camera->instance, KVDLL_CMD_REFRESH, 0);
    cause_.clear();
}

CameraSet::StopReport CameraSet::stopAll() {
    std::lock_guard<std::mutex> guard(lock_);
    StopReport report;
    cause_ = "stop on exit";
    for (auto &camera : cameras_) {
        framesSent_ = framesLost_ = 0;
        api_.movePtz(camera->instance, 0, 0, 0);
        if (framesSent_ > 0) report.stopped.push_back(camera->address);
        if (framesLost_ > 0) report.lost.push_back(camera->address);
    }
    cause_.clear();
    return report;
}
