/* The least a loaded driver can do: the module's eight exports, where every
 * call that may send loads send and sendContext from its instance and sends
 * one constant 18-byte frame. The benchmark measures the module against it
 * through the same function pointers. */
#include <stdlib.h>

#include "kvdll.h"

/* Just what a send needs: kvdll_init fills both fields and nothing here changes them later. */
struct DriverInstance {
    intptr_t sendContext;
    SendCallback send;
};

/* 0x02 and 0x03 enclose 16 characters; sinkSend reads the last of them, at index 16. */
static const uint8_t FRAME[KVDLL_FRAME_SIZE] = {0x02, 'A', 'D', '0', '1', ';', 'G', 'C', '7',
                                                ':',  '9', '0', '2', '8', 'C', '4', '0', 0x03};

/* Tests neither the instance nor send for null, so the host must have passed a send function to
   kvdll_init. */
static void sendConstantFrame(const DriverInstance *instance) {
    instance->send(instance->sendContext, FRAME, KVDLL_FRAME_SIZE);
}

/* The parameter text is never read, so its length costs nothing here. */
KVDLL_API DriverInstance *KVDLL_CALL kvdll_init(intptr_t sendContext, intptr_t hostValue2, const char *parameters,
                                                SendCallback send, intptr_t hostValue5) {
    DriverInstance *instance = (DriverInstance *)malloc(sizeof *instance);
    (void)hostValue2;
    (void)parameters;
    (void)hostValue5;
    if (instance == NULL) return NULL;
    instance->sendContext = sendContext;
    instance->send = send;
    return instance;
}

/* Frees the block kvdll_init allocated; free ignores null. */
KVDLL_API void KVDLL_CALL kvdll_release(DriverInstance *instance) { free(instance); }

KVDLL_API const char *const *KVDLL_CALL kvdll_getModelList(intptr_t hostValue) {
    /* Static, so the list outlives the call and the caller must not free it; NULL marks its end. */
    static const char *const models[] = {"null driver", NULL};
    (void)hostValue;
    return models;
}

KVDLL_API const char *KVDLL_CALL kvdll_getCapabilities(intptr_t hostValue) {
    (void)hostValue;
    return "<caps></caps>";
}

KVDLL_API const void *KVDLL_CALL kvdll_getIcon(intptr_t hostValue1, int32_t hostValue2, intptr_t hostValue3) {
    (void)hostValue1;
    (void)hostValue2;
    (void)hostValue3;
    return NULL;
}

/* Sends for unknown codes too, which is why nullFrames is 1 even where the module is expected to
   stay silent. */
KVDLL_API int32_t KVDLL_CALL kvdll_execute(DriverInstance *instance, int32_t code, int32_t argument) {
    (void)code;
    (void)argument;
    sendConstantFrame(instance);
    return KVDLL_OK;
}

/* Three zero speeds send a frame as well, since no motion is remembered. */
KVDLL_API int32_t KVDLL_CALL kvdll_movePtz(DriverInstance *instance, int32_t pan, int32_t tilt, int32_t zoom) {
    (void)pan;
    (void)tilt;
    (void)zoom;
    sendConstantFrame(instance);
    return KVDLL_OK;
}

KVDLL_API void KVDLL_CALL kvdll_handleEvent(DriverInstance *instance, const char *identifier, const char *action) {
    (void)identifier;
    (void)action;
    sendConstantFrame(instance);
}
