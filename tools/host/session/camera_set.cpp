#include "session/camera_set.h"

HostSession::~HostSession() {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto &camera : cameras_) api_.release(camera->instance);
}

bool HostSession::open(const std::vector<CameraSetup> &setups, std::string &error) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const CameraSetup &setup : setups) {
        auto camera = std::make_unique<Camera>(Camera{this, setup.address, nullptr});
        camera->instance = api_.init(reinterpret_cast<intptr_t>(camera.get()), 0, setup.parameterText.c_str(),
                                     &HostSession::onFrame, 0);
        if (camera->instance == nullptr) {
            error = "the module could not create an instance for camera " + std::to_string(setup.address);
            return false;
        }
        cameras_.push_back(std::move(camera));
    }
    return true;
}

std::vector<int> HostSession::addresses() const {
    std::vector<int> result;
    for (const auto &camera : cameras_) result.push_back(camera->address);
    return result;
}

int32_t KVDLL_CALL HostSession::onFrame(intptr_t context, const uint8_t *frame, int32_t length) {
    HostSession *session = reinterpret_cast<Camera *>(context)->session;
    if (length <= 0) return 0;
    ++session->framesSent_;
    if (!session->sink_.frame(frame, static_cast<size_t>(length), session->cause_)) ++session->framesLost_;
    return 0;
}

HostSession::Camera *HostSession::find(int address) {
    for (auto &camera : cameras_)
        if (camera->address == address) return camera.get();
    return nullptr;
}

void HostSession::move(int address, int pan, int tilt, int zoom) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Camera *camera = find(address)) {
        cause_.clear();
        api_.movePtz(camera->instance, pan, tilt, zoom);
    }
}

int32_t HostSession::execute(int address, int32_t code, int32_t argument) {
    std::lock_guard<std::mutex> guard(lock_);
    Camera *camera = find(address);
    if (camera == nullptr) return KVDLL_NOT_HANDLED;
    cause_.clear();
    return api_.execute(camera->instance, code, argument);
}

void HostSession::press(int address, const std::string &button) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Camera *camera = find(address)) {
        cause_.clear();
        api_.handleEvent(camera->instance, button.c_str(), KVDLL_ACTION_PRESS);
    }
}

void HostSession::refreshAll() {
    std::lock_guard<std::mutex> guard(lock_);
    cause_ = "refresh";
    for (auto &camera : cameras_) api_.execute(camera->instance, KVDLL_CMD_REFRESH, 0);
    cause_.clear();
}

HostSession::StopReport HostSession::stopAll() {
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
