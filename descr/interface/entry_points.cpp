// The eight exported functions. The answers to null handles and texts live
// here; the work is done by the protocol's plain functions.
#include <cstdlib>
#include <cstring>

#include "instance/driver_instance.h"
#include "interface/descriptions.h"
#include "interface/parameter_reader.h"
#include "kvdll.h"
#include "protocol/buttons.h"
#include "protocol/command_dispatch.h"
#include "protocol/command_frame.h"
#include "protocol/motion.h"

namespace {

// Stands in for a null send function, so that such an instance sends nothing
// and no frame has to check for it.
int32_t KVDLL_CALL discardFrame(intptr_t /*sendContext*/, const uint8_t * /*frame*/, int32_t /*length*/) { return 0; }

}  // namespace

extern "C" {

KVDLL_API DriverInstance *KVDLL_CALL kvdll_init(intptr_t sendContext, intptr_t /*hostValue2*/, const char *parameters,
                                                SendCallback send, intptr_t /*hostValue5*/) {
    // malloc rather than new: a failed allocation must come back to the host
    // as null, never as an exception through the C interface.
    auto *instance = static_cast<DriverInstance *>(std::malloc(sizeof(DriverInstance)));
    if (instance == nullptr) return nullptr;
    *instance = DriverInstance{};
    instance->sendContext = sendContext;
    instance->send = send != nullptr ? send : discardFrame;
    instance->address = 1;

    // A null text reads as one without parameters.
    kvdll::ParameterCursor cursor;
    for (kvdll::openParameters(cursor, parameters); kvdll::parameterValid(cursor); kvdll::advanceParameters(cursor)) {
        if (std::strcmp(cursor.name, "address") == 0) instance->address = kvdll::decimalValue(cursor.value);
    }
    kvdll::buildFrameHead(instance->address, instance->frameHead);
    return instance;
}

KVDLL_API void KVDLL_CALL kvdll_release(DriverInstance *instance) { std::free(instance); }

KVDLL_API const char *const *KVDLL_CALL kvdll_getModelList(intptr_t /*hostValue*/) { return kvdll::MODEL_LIST; }

KVDLL_API const char *KVDLL_CALL kvdll_getCapabilities(intptr_t /*hostValue*/) { return kvdll::CAPABILITIES_TEXT; }

KVDLL_API const void *KVDLL_CALL kvdll_getIcon(intptr_t /*hostValue1*/, int32_t /*hostValue2*/,
                                               intptr_t /*hostValue3*/) {
    return nullptr;
}

KVDLL_API int32_t KVDLL_CALL kvdll_execute(DriverInstance *instance, int32_t code, int32_t argument) {
    if (instance == nullptr) return KVDLL_NOT_HANDLED;
    return kvdll::executeCommand(*instance, code, argument);
}

KVDLL_API int32_t KVDLL_CALL kvdll_movePtz(DriverInstance *instance, int32_t pan, int32_t tilt, int32_t zoom) {
    if (instance != nullptr) kvdll::moveCamera(*instance, pan, tilt, zoom);
    return KVDLL_OK;
}

KVDLL_API void KVDLL_CALL kvdll_handleEvent(DriverInstance *instance, const char *identifier, const char *action) {
    if (instance == nullptr || identifier == nullptr || action == nullptr) return;
    kvdll::handleButtonEvent(*instance, identifier, action);
}

}  // extern "C"
