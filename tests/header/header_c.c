/* The exported interface as a C host sees it, compiled alone. */
#include "kvdll.h"
#include "kvdll_api.h"

/* Has the exact signature and calling convention of SendCallback, so the assignment in main needs
   no cast. */
static int32_t KVDLL_CALL ignoreFrame(intptr_t context, const uint8_t *frame, int32_t length) {
    (void)context;
    (void)frame;
    return length;
}

static void *findNothing(void *context, const char *name) {
    (void)context;
    (void)name;
    return 0;
}

int main(void) {
    KvdllApi api;
    SendCallback send = ignoreFrame;
    /* Spelling out the pointer type makes the compiler check the declared parameters and calling
       convention. */
    DriverInstance *(KVDLL_CALL * init)(intptr_t, intptr_t, const char *, SendCallback, intptr_t) = kvdll_init;
    int32_t codes[] = {KVDLL_OK, KVDLL_NOT_HANDLED, KVDLL_BAD_PRESET, KVDLL_CMD_REFRESH};
    (void)init;
    (void)codes;
    /* With every lookup failing, all entries must be counted as missing and init left null. */
    if (kvdll_bindApi(&api, findNothing, 0) != KVDLL_API_ENTRY_COUNT || api.init != 0) return 1;
    return send(0, 0, 0);
}
