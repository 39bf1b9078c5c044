// Creation, release and the static descriptions.
#include <cstdlib>
#include <cstring>

#include "descriptions.h"
#include "driver_instance.h"
#include "kvdll.h"
#include "parameter_reader.h"

extern "C" {

KVDLL_API DriverInstance *KVDLL_CALL kvdll_init(intptr_t sendContext, intptr_t /*hostValue2*/, const char *parameters,
                                                SendCallback send, intptr_t /*hostValue5*/) {
    // malloc rather than new: a failed allocation must come back to the host
    // as null, never as an exception through the C interface.
    auto *instance = static_cast<DriverInstance *>(std::malloc(sizeof(DriverInstance)));
    if (instance == nullptr) return nullptr;
    *instance = DriverInstance{sendContext, send, 0, 0, 0, 1, false, false};

    kvdll::ParameterCursor cursor;
    for (kvdll::openParameters(cursor, parameters); kvdll::parameterValid(cursor); kvdll::advanceParameters(cursor)) {
        if (std::strcmp(cursor.name, "address") == 0) instance->address = kvdll::decimalValue(cursor.value);
    }
    return instance;
}

KVDLL_API void KVDLL_CALL kvdll_release(DriverInstance *instance) { std::free(instance); }

KVDLL_API const char *const *KVDLL_CALL kvdll_getModelList(intptr_t /*hostValue*/) { return kvdll::MODEL_LIST; }

KVDLL_API const char *KVDLL_CALL kvdll_getCapabilities(intptr_t /*hostValue*/) { return kvdll::CAPABILITIES_TEXT; }

KVDLL_API const void *KVDLL_CALL kvdll_getIcon(intptr_t /*hostValue1*/, int32_t /*hostValue2*/,
                                               intptr_t /*hostValue3*/) {
    return nullptr;
}

}  // extern "C"
