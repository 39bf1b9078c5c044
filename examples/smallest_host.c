/* A complete host in a few dozen lines: loads the module by path, binds its
 * entry points, creates one camera at address 1 with a send function that
 * prints each frame, pans right for a second while the 500 ms timer
 * refreshes the motion, stops, and releases the camera. A real host writes
 * the frames to its RS-485 port (9600 baud, 8N1) instead of printing them.
 * Usage: smallest_host PATH-TO-MODULE */
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

#include "kvdll_api.h"

static int32_t KVDLL_CALL printFrame(intptr_t context, const uint8_t *frame, int32_t length) {
    (void)context;
    /* The frame lives only during this call: a host copies or writes it now. */
    printf("frame: %.*s\n", (int)(length - 2), (const char *)frame + 1); /* without STX and ETX */
    return length;
}

static void *findExport(void *library, const char *name) { return dlsym(library, name); }

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PATH-TO-MODULE\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    KvdllApi api;
    if (library == NULL || kvdll_bindApi(&api, findExport, library) != 0) {
        fprintf(stderr, "error: %s is no driver module: %s\n", argv[1], library ? "exports missing" : dlerror());
        return 1;
    }
    DriverInstance *camera =
        api.init(0, 0, "<parameters><parameter name='address'>1</parameter></parameters>", printFrame, 0);
    if (camera == NULL) {
        fprintf(stderr, "error: the module could not create the camera\n");
        return 1;
    }
    api.movePtz(camera, 3000, 0, 0);                     /* pan right */
    const struct timespec tick = {0, 500 * 1000 * 1000}; /* the capability text's timerInterval */
    for (int i = 0; i < 2; ++i) {
        nanosleep(&tick, NULL);
        api.execute(camera, KVDLL_CMD_REFRESH, 0); /* re-sends the motion; answers -1 */
    }
    api.movePtz(camera, 0, 0, 0); /* the stop, always before release */
    api.release(camera);
    dlclose(library);
    return 0;
}
