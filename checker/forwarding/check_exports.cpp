// The eight entry points of the checking module. Each forwards its call
// unchanged to the real module and every frame unchanged to the host's send
// function; the checks run around the call. No exception leaves an entry
// point: a check that fails gives way to the plain forwarded call.
#include <cstring>
#include <new>

#include "forwarding/check_state.h"
#include "kvdll.h"
#include "platform/check_platform.h"

namespace {

// What a frame copy handed to the host holds once send has returned. A host
// that keeps the pointer and writes it to the port later puts these bytes on
// the line: framed like a frame, so that a listener stays in step, with no
// camera's header, so that no camera acts on it. kvhost monitor names it.
constexpr uint8_t KEPT_BUFFER_PATTERN[KVDLL_FRAME_SIZE] = {0x02, 'H', 'O', 'S', 'T', ' ', 'K', 'E', 'P',
                                                           'T',  ' ', 'B', 'U', 'F', 'F', 'E', 'R', 0x03};

int32_t KVDLL_CALL relaySend(intptr_t context, const uint8_t *frame, int32_t length) {
    auto *record = reinterpret_cast<InstanceRecord *>(context);
    ContractChecks &checks = *checkState()->checks;
    if (record->hostSend == nullptr) {
        try {
            checks.sendMissing(*record, frame, length);
        } catch (...) {}
        return 0;
    }
    if (frame == nullptr || length != KVDLL_FRAME_SIZE) return record->hostSend(record->hostContext, frame, length);
    checks.frameSent(*record, frame, length);
    // The thread that holds the instance uses the ring; an overlapping one a
    // copy of its own.
    const bool holder = record->heldBy(check_platform::currentThreadId());
    uint8_t own[KVDLL_FRAME_SIZE];
    uint8_t *copy = holder ? record->copies[record->nextCopy++ % FRAME_COPIES] : own;
    std::memcpy(copy, frame, KVDLL_FRAME_SIZE);
    int32_t result = record->hostSend(record->hostContext, copy, length);
    std::memcpy(copy, KEPT_BUFFER_PATTERN, KVDLL_FRAME_SIZE);
    return result;
}

// One call with an instance, from the checks before it to those after it.
class CheckedCall {
public:
    CheckedCall(const char *call, DriverInstance *instance, bool refresh) noexcept {
        if (!begin(call, instance)) return;
        try {
            entry_ = state_->checks->enter(*record_, call, refresh);
        } catch (...) {}
    }
    // kvdll_release: made at once, after the call that runs on the instance
    // returns, or not at all.
    CheckedCall(DriverInstance *instance) noexcept {
        if (!begin("kvdll_release", instance)) return;
        ReleaseTurn turn = ReleaseTurn::Refused;
        try {
            turn = state_->checks->requestRelease(*record_, entry_);
            if (turn == ReleaseTurn::Now) state_->checks->releasing(*record_);
            // Out of the registry before the real release, which may hand the
            // address to the next kvdll_init at once; a later call with it
            // is one on a released instance.
            if (turn != ReleaseTurn::Refused) state_->checks->registry().remove(instance);
        } catch (...) {}
        forward_ = turn == ReleaseTurn::Now;
    }
    ~CheckedCall() {
        if (record_ != nullptr) {
            bool releaseNow = false;
            try {
                releaseNow = state_->checks->leave(entry_);
            } catch (...) {}
            if (releaseNow && !record_->released.exchange(true)) state_->module.api.release(record_->handle);
        }
        if (state_ != nullptr) state_->log.flush();
    }
    CheckedCall(const CheckedCall &) = delete;
    CheckedCall &operator=(const CheckedCall &) = delete;

    bool forward() const { return forward_; }
    const KvdllApi &real() const { return state_->module.api; }
    CheckState &state() const { return *state_; }
    InstanceRecord *record() const { return record_.get(); }
    void refuse() { forward_ = false; }

private:
    // False when there is no live instance to check the call on.
    bool begin(const char *call, DriverInstance *instance) noexcept {
        state_ = checkState();
        if (state_ == nullptr || state_->module.api.init == nullptr) return false;
        try {
            if (instance == nullptr) {
                // The real module ignores a null instance; kvdll_release(null) is allowed.
                if (std::strcmp(call, "kvdll_release") != 0)
                    state_->checks->badHandle(call, nullptr, HandleState::Unknown);
                forward_ = true;
                return false;
            }
            HandleState handleState;
            record_ = state_->checks->registry().find(instance, handleState);
            if (record_ == nullptr) {
                state_->checks->badHandle(call, instance, handleState);
                return false;
            }
        } catch (...) {
            forward_ = true;
            return false;
        }
        forward_ = true;
        return true;
    }

    CheckState *state_ = nullptr;
    std::shared_ptr<InstanceRecord> record_;  // kept alive for the call, also past a release on another thread
    CallEntry entry_;
    bool forward_ = false;
};

}  // namespace

extern "C" {

KVDLL_API DriverInstance *KVDLL_CALL kvdll_init(intptr_t sendContext, intptr_t hostValue2, const char *parameters,
                                                SendCallback send, intptr_t hostValue5) {
    CheckState *state = checkState();
    if (state == nullptr || state->module.api.init == nullptr) return nullptr;
    std::shared_ptr<InstanceRecord> record;
    try {
        record = std::make_shared<InstanceRecord>();
    } catch (...) {
        return state->module.api.init(sendContext, hostValue2, parameters, send, hostValue5);
    }
    record->hostContext = sendContext;
    record->hostSend = send;
    DriverInstance *handle =
        state->module.api.init(reinterpret_cast<intptr_t>(record.get()), hostValue2, parameters, relaySend, hostValue5);
    if (handle == nullptr) return nullptr;
    record->handle = handle;
    try {
        state->checks->created(record, parameters);
    } catch (...) {
        // Not registered: the record must outlive the real instance, which
        // hands frames to it.
        new (std::nothrow) std::shared_ptr<InstanceRecord>(record);
    }
    state->log.flush();
    return handle;
}

KVDLL_API void KVDLL_CALL kvdll_release(DriverInstance *instance) {
    CheckedCall call(instance);
    if (!call.forward()) return;
    if (InstanceRecord *record = call.record())
        if (record->released.exchange(true)) return;
    call.real().release(instance);
}

KVDLL_API const char *const *KVDLL_CALL kvdll_getModelList(intptr_t hostValue) {
    CheckState *state = checkState();
    if (state == nullptr) return NO_MODULE_MODELS;
    if (state->module.api.getModelList == nullptr) return state->missingModels;
    return state->module.api.getModelList(hostValue);
}

KVDLL_API const char *KVDLL_CALL kvdll_getCapabilities(intptr_t hostValue) {
    CheckState *state = checkState();
    if (state == nullptr) return NO_MODULE_MODELS[0];
    if (state->module.api.getCapabilities == nullptr) return state->missingText.c_str();
    return state->module.api.getCapabilities(hostValue);
}

KVDLL_API const void *KVDLL_CALL kvdll_getIcon(intptr_t hostValue1, int32_t hostValue2, intptr_t hostValue3) {
    CheckState *state = checkState();
    if (state == nullptr || state->module.api.getIcon == nullptr) return nullptr;
    return state->module.api.getIcon(hostValue1, hostValue2, hostValue3);
}

KVDLL_API int32_t KVDLL_CALL kvdll_execute(DriverInstance *instance, int32_t code, int32_t argument) {
    CheckedCall call("kvdll_execute", instance, code == KVDLL_CMD_REFRESH);
    if (!call.forward()) return KVDLL_NOT_HANDLED;
    return call.real().execute(instance, code, argument);
}

KVDLL_API int32_t KVDLL_CALL kvdll_movePtz(DriverInstance *instance, int32_t pan, int32_t tilt, int32_t zoom) {
    CheckedCall call("kvdll_movePtz", instance, false);
    if (!call.forward()) return KVDLL_OK;
    return call.real().movePtz(instance, pan, tilt, zoom);
}

KVDLL_API void KVDLL_CALL kvdll_handleEvent(DriverInstance *instance, const char *identifier, const char *action) {
    CheckedCall call("kvdll_handleEvent", instance, false);
    if (InstanceRecord *record = call.record()) {
        try {
            if (!call.state().checks->eventTexts(*record, identifier, action)) call.refuse();
        } catch (...) {}
    }
    if (!call.forward()) return;
    call.real().handleEvent(instance, identifier, action);
}

}  // extern "C"
