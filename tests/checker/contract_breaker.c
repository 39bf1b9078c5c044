/* A small host that breaks one term of the host contract on purpose, for
 * the checking module to name. It loads the module given by path, as a
 * host does, and does what the mode says:
 *
 *   contract_breaker MODE MODULE [FRAMES-FILE]
 *   contract_breaker parameters=TEXT MODULE
 *
 * Frames go to FRAMES-FILE as they would to the line (nowhere without it).
 * Exit 0 when the mode ran, 2 for bad arguments, 3 when the module is not
 * usable, 4 when something came out on a standard error that was not the
 * user's. */
#if !defined(_WIN32)
#define _GNU_SOURCE /* posix_openpt and the pty calls */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvdll.h"

#if defined(_WIN32)
#include <windows.h>
typedef HANDLE Thread;
static void *openModule(const char *path) { return (void *)LoadLibraryA(path); }
static void *symbolOf(void *module, const char *name) {
    FARPROC symbol = GetProcAddress((HMODULE)module, name);
    /* The bytes are copied because ISO C defines no cast from a function pointer to an object
       pointer. */
    void *address;
    memcpy(&address, &symbol, sizeof address);
    return address;
}
static void closeModule(void *module) { FreeLibrary((HMODULE)module); }
/* The modes that replace standard error are not built here, so there is nothing to look at. */
static int standardErrorIsQuiet(void) { return 1; }
static void sleepMs(int ms) { Sleep((DWORD)ms); }
/* Hands the function to the new thread, whose entry point has a fixed signature. One slot is
   enough, as runInOtherThread waits for its thread before it returns. */
static void (*otherThreadRuns)(void);
static DWORD WINAPI threadMain(LPVOID unused) {
    (void)unused;
    otherThreadRuns();
    return 0;
}
/* Runs the function to its end before returning. Called from inside send, it keeps the first call
   open for as long as the second one lasts, so the overlap does not depend on timing. */
static void runInOtherThread(void (*run)(void)) {
    HANDLE thread;
    otherThreadRuns = run;
    thread = CreateThread(NULL, 0, threadMain, NULL, 0, NULL);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
/* RTLD_NOW makes an unresolved symbol fail here and not in the middle of a mode; RTLD_LOCAL keeps
   the module's symbols from serving libraries loaded later. */
static void *openModule(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *symbolOf(void *module, const char *name) { return dlsym(module, name); }
static void closeModule(void *module) { dlclose(module); }
static void sleepMs(int ms) {
    /* Seconds and the rest in nanoseconds, since tv_nsec must stay below one second: 700 ms gives
       0 and 700000000. */
    struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}
/* Standard error replaced by a socket (socket != 0) or by a terminal that is
 * not the controlling one, as a host that opened its port there: true when
 * nothing of the checking module came through it. */
static int quietEnd = -1;
/* To be asked after the unload, so that the summary's output would be caught too. The read does
   not block: -1 or 0 means that nothing is waiting, while a single byte makes the host exit 4. */
static int standardErrorIsQuiet(void) {
    char byte;
    if (quietEnd < 0) return 1;
    fcntl(quietEnd, F_SETFL, O_NONBLOCK);
    return read(quietEnd, &byte, 1) <= 0;
}
static void replaceStandardError(int socket) {
    int ends[2] = {-1, -1};
    if (socket) {
        socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    } else {
        /* O_NOCTTY keeps the terminal from becoming the controlling one. The other end can be
           opened only after grantpt and unlockpt. */
        ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(ends[0]);
        unlockpt(ends[0]);
        ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY);
    }
    /* Descriptor 2 becomes the far end and the spare copy is closed; what is written to standard
       error can then be read at quietEnd. */
    dup2(ends[1], 2);
    close(ends[1]);
    quietEnd = ends[0];
}
static void (*otherThreadRuns)(void);
static void *threadMain(void *unused) {
    (void)unused;
    otherThreadRuns();
    return NULL;
}
/* Waits for the thread as the Windows variant does, so a call made from here ends while the send
   function that started it is still running. */
static void runInOtherThread(void (*run)(void)) {
    pthread_t thread;
    otherThreadRuns = run;
    pthread_create(&thread, NULL, threadMain, NULL);
    pthread_join(thread, NULL);
}
#endif

/* The entry points, filled in by main before a mode runs. The two that read descriptions are
   looked up by probeAndUnload alone, anew for each load. */
static DriverInstance *(KVDLL_CALL *init)(intptr_t, intptr_t, const char *, SendCallback, intptr_t);
static void(KVDLL_CALL *release)(DriverInstance *);
static int32_t(KVDLL_CALL *execute)(DriverInstance *, int32_t, int32_t);
static int32_t(KVDLL_CALL *movePtz)(DriverInstance *, int32_t, int32_t, int32_t);
static void(KVDLL_CALL *handleEvent)(DriverInstance *, const char *, const char *);
static const char *const *(KVDLL_CALL *getModelList)(intptr_t);
static const char *(KVDLL_CALL *getCapabilities)(intptr_t);
static const char *modulePath;
static const char *parameterText;

/* Null when no file was given, and then frames are dropped. Its address also serves as the first
   argument of init and as a handle that is no instance. */
static FILE *line;
/* Kept here because the send function and the other thread have to reach the instance under test
   without being given it. */
static DriverInstance *camera;
static const uint8_t *keptFrame;
/* Lets most misbehaviours happen at the first frame only. A call made from inside send may bring
   send about again, and without the count that would repeat without end. */
static int sendCalls;
enum Misbehaviour { NONE, OVERLAP, REENTER, REENTER_AND_CRASH, RELEASE, RELEASE_FROM_OTHER_THREAD, KEEP };
/* What send does wrong at the moment. A mode sets it just before the call that is to go wrong and
   resets it after, so that setup, stop and release run normally. */
static enum Misbehaviour inSend = NONE;

static void pressFromOtherThread(void) { handleEvent(camera, "OK", KVDLL_ACTION_PRESS); }
static void releaseCamera(void) { release(camera); }
static void exitAtOnce(void) { exit(0); }

static int32_t KVDLL_CALL sendFrame(intptr_t context, const uint8_t *frame, int32_t length) {
    (void)context;
    ++sendCalls;
    if (inSend == KEEP) {
        /* Only the pointer is kept, not the bytes, and nothing goes to the line yet; keptBuffer
           writes it later. */
        keptFrame = frame; /* written later, after send has returned */
        return 0;
    }
    if (line != NULL) fwrite(frame, 1, (size_t)length, line);
    /* The first call cannot return before send does, so the other thread's call falls inside it
       for certain. */
    if (inSend == OVERLAP && sendCalls == 1) runInOtherThread(pressFromOtherThread);
    if (inSend == REENTER && sendCalls == 1) execute(camera, KVDLL_CMD_REFRESH, 0);
    if (inSend == REENTER_AND_CRASH) {
        execute(camera, KVDLL_CMD_REFRESH, 0);
        /* No exit handler and no unload run after abort, so a finding is in the log only if it was
           written at once. */
        abort(); /* as the host that crashes after the call it should not make */
    }
    if (inSend == RELEASE && sendCalls == 1) release(camera);
    if (inSend == RELEASE_FROM_OTHER_THREAD && sendCalls == 1) runInOtherThread(releaseCamera);
    return 0;
}

/* Each camera made here has the same first argument, send function and context. Two of them alive
   together are the shared-send-context breach, so modes that need several blameless cameras call
   init themselves. */
static DriverInstance *newCamera(const char *parameters) { return init((intptr_t)&line, 0, parameters, sendFrame, 0); }

static const char ADDRESS_3[] = "<caps><parameter name='address'>3</parameter></caps>";

/* Each mode breaks one term, and only that one. */
static void overlappingThreads(void) {
    camera = newCamera(ADDRESS_3);
    inSend = OVERLAP;
    /* The press of NORTH sends a frame; during that send the other thread presses OK on the same
       camera. */
    handleEvent(camera, "NORTH", KVDLL_ACTION_PRESS);
    inSend = NONE;
    release(camera);
}
static void reentryFromSend(void) {
    camera = newCamera(ADDRESS_3);
    inSend = REENTER;
    movePtz(camera, 300, 0, 0);
    inSend = NONE;
    /* The stop keeps the release from breaking a second rule, released-while-moving. */
    movePtz(camera, 0, 0, 0);
    release(camera);
}
static void releasedInstance(void) {
    camera = newCamera(ADDRESS_3);
    release(camera);
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    /* A second call on the released camera: it adds to the count but must not be named again. */
    movePtz(camera, 300, 0, 0);
}
static void noTimer(void) {
    camera = newCamera(ADDRESS_3);
    movePtz(camera, 300, 0, 0);
    /* Longer than the 500 ms interval and the test's 50 ms of tolerance together, with no refresh
       at all. */
    sleepMs(700);
    movePtz(camera, 0, 0, 0);
    release(camera);
}
static void slowTimer(void) {
    int tick;
    camera = newCamera(ADDRESS_3);
    movePtz(camera, 0, 0, 5);
    for (tick = 0; tick < 2; ++tick) {
        /* Each refresh does come, but about 700 ms after the frame before it, where 550 ms is the
           limit. */
        sleepMs(700);
        execute(camera, KVDLL_CMD_REFRESH, 0);
    }
    movePtz(camera, 0, 0, 0);
    release(camera);
}
static void fastTimer(void) {
    int tick;
    camera = newCamera(ADDRESS_3);
    movePtz(camera, 300, 0, 0);
    for (tick = 0; tick < 3; ++tick) {
        /* The first refresh has none before it to be measured against; the second and third follow
           theirs after 100 ms instead of 500. */
        sleepMs(100);
        execute(camera, KVDLL_CMD_REFRESH, 0);
    }
    movePtz(camera, 0, 0, 0);
    release(camera);
}
static void releaseWhileMoving(void) {
    camera = newCamera(ADDRESS_3);
    movePtz(camera, -300, 100, 0);
    release(camera);
}
static void unloadWhileMoving(void) {
    camera = newCamera(ADDRESS_3);
    /* Neither stopped nor released: main unloads the module while the zoom is running. */
    movePtz(camera, 0, 0, -5);
}
static void unknownParameter(void) {
    /* Differs from the announced name in its capital letter only. */
    camera = newCamera("<caps><parameter name='Address'>3</parameter></caps>");
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    release(camera);
}
static void addressOutOfRange(void) {
    /* Three digits where the frame's address field has room for two, so the frames carry '12'. */
    camera = newCamera("<caps><parameter name='address'>123</parameter></caps>");
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    release(camera);
}
static void parametersUnread(void) {
    camera = newCamera("address=3");
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    release(camera);
}
static void sendMissing(void) {
    /* A null send function: the button's frame has nowhere to go. */
    camera = init(0, 0, ADDRESS_3, NULL, 0);
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    release(camera);
}
static void sharedSendContext(void) {
    DriverInstance *second;
    camera = newCamera(ADDRESS_3);
    /* The address differs, but not what send is given, so the host could not tell whose frame it
       gets. */
    second = newCamera("<caps><parameter name='address'>4</parameter></caps>");
    handleEvent(second, "OK", KVDLL_ACTION_PRESS);
    release(second);
    release(camera);
}
static void keptBuffer(void) {
    camera = newCamera(ADDRESS_3);
    inSend = KEEP;
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    inSend = NONE;
    /* After send has returned the buffer is no longer the host's to read. The checking module has
       put its pattern there, and that is what reaches the line. */
    if (line != NULL && keptFrame != NULL) fwrite(keptFrame, 1, KVDLL_FRAME_SIZE, line);
    /* An ordinary frame after the kept one, to show that later frames are not affected. */
    handleEvent(camera, "EAST", KVDLL_ACTION_PRESS);
    release(camera);
}
static void pressWhile(enum Misbehaviour misbehaviour) {
    camera = newCamera(ADDRESS_3);
    inSend = misbehaviour;
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    inSend = NONE;
}
/* A zoom's stop, after whose frame the module still writes to the instance. */
static void stopWhile(enum Misbehaviour misbehaviour) {
    camera = newCamera(ADDRESS_3);
    movePtz(camera, 0, 0, 5);
    /* The frame that started the zoom has been counted already; from zero again, the stop's frame
       is the first one and sets off the misbehaviour. */
    sendCalls = 0;
    inSend = misbehaviour;
    movePtz(camera, 0, 0, 0);
    inSend = NONE;
}
static void releaseFromSend(void) { stopWhile(RELEASE); }
static void releaseFromOtherThread(void) { stopWhile(RELEASE_FROM_OTHER_THREAD); }
static void reentryThenCrash(void) { pressWhile(REENTER_AND_CRASH); }
static void exitAfterBreak(void) {
    camera = newCamera(ADDRESS_3);
    release(camera);
    release(camera);
    /* Leaves without main's closeModule, so the summary has to be written while the process exits. */
    exit(0);
}
static void exitWhileMoving(void) {
    camera = newCamera(ADDRESS_3);
    movePtz(camera, 0, 0, -5);
    exit(0);
}
static void exitFromOtherThread(void) {
    execute((DriverInstance *)&line, KVDLL_CMD_REFRESH, 0);
    /* Does not come back: exit runs in the second thread, and with it whatever the module does at
       the end of the process. */
    runInOtherThread(exitAtOnce);
}
/* As a host listing its drivers: load, read the descriptions, unload. */
static void probeAndUnload(void) {
    int round;
    for (round = 0; round < 3; ++round) {
        /* Loads the module by itself, three times over. The loop needs main not to hold it
           already, or closeModule would only drop a reference and nothing would be unloaded. */
        void *module = openModule(modulePath);
        if (module == NULL) exit(3);
        *(void **)&getModelList = symbolOf(module, "kvdll_getModelList");
        *(void **)&getCapabilities = symbolOf(module, "kvdll_getCapabilities");
        /* The list ends with a null entry, so a null first entry means that there are no models.
           Both results are read before the unload, which takes the module's memory away. */
        if (getModelList(0)[0] == NULL || getCapabilities(0) == NULL) exit(3);
        closeModule(module);
    }
}
static void withParameters(void) {
    camera = newCamera(parameterText);
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    release(camera);
}
/* The camera and its address are in order, so only the identifier or the action can be named. */
static void pressThen(const char *identifier, const char *action) {
    camera = newCamera(ADDRESS_3);
    handleEvent(camera, identifier, action);
    release(camera);
}
static void unannouncedIdentifier(void) { pressThen("ok", KVDLL_ACTION_PRESS); }
static void unannouncedAction(void) { pressThen("OK", "Press"); }
static void nullIdentifier(void) { pressThen(NULL, KVDLL_ACTION_PRESS); }
static void manyUnknownHandles(void) {
    uintptr_t i;
    /* This mode never calls init, so none of the handles 16, 32 and so on up to 16000000 is a live
       instance. */
    for (i = 1; i <= 1000000; ++i) execute((DriverInstance *)(i * 16), KVDLL_CMD_REFRESH, 0);
}
static void manyInstances(void) {
    enum { COUNT = 30000 };
    /* Static, to keep the large array off the stack. */
    static DriverInstance *cameras[COUNT];
    int i;
    /* All are alive together before the first release, and each one after the first shares its
       send context with those before it. */
    for (i = 0; i < COUNT; ++i) cameras[i] = newCamera(ADDRESS_3);
    for (i = 0; i < COUNT; ++i) release(cameras[i]);
}
/* The first of many releases made again after all the others. */
static void releaseAgainAfterMany(void) {
    enum { COUNT = 5001 };
    static DriverInstance *cameras[COUNT];
    int i;
    /* The index as first argument sets the cameras apart, so that suspect-send-context is not
       named here. */
    for (i = 0; i < COUNT; ++i) cameras[i] = init((intptr_t)i, 0, ADDRESS_3, sendFrame, 0);
    for (i = 0; i < COUNT; ++i) release(cameras[i]);
    /* 5000 other releases lie between the two of this camera, and the second must still be known
       as a repeated one. */
    release(cameras[0]);
}
#if !defined(_WIN32)
static void breakWithStandardError(int socket) {
    replaceStandardError(socket);
    /* Any breach would do; it gives the checking module something to report while standard error
       is not the user's. */
    execute((DriverInstance *)&line, KVDLL_CMD_REFRESH, 0);
}
static void standardErrorASocket(void) { breakWithStandardError(1); }
static void standardErrorASerialLine(void) { breakWithStandardError(0); }
#endif
/* Keeps every term: the checking module must name nothing. */
static void keepsTheContract(void) {
    DriverInstance *second;
    camera = newCamera(ADDRESS_3);
    /* Another first argument than newCamera's is enough to tell the two cameras apart. */
    second = init((intptr_t)&camera, 0, "<caps><parameter name='address'>4</parameter></caps>", sendFrame, 0);
    movePtz(camera, 300, 0, 0);
    sleepMs(100);
    /* A first refresh only 100 ms after the motion began is within the contract; an early one is
       measured from the refresh before it. */
    execute(camera, KVDLL_CMD_REFRESH, 0);
    execute(second, KVDLL_CMD_PRESET, 5);
    movePtz(camera, 0, 0, 0);
    handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    release(second);
    release(camera);
    /* Releasing null is allowed and must not be named. */
    release(NULL);
}

/* The names are those the test passes as MODE, so a change here needs the same change in its
   table. */
static const struct {
    const char *name;
    void (*run)(void);
} MODES[] = {
    {"overlapping-threads", overlappingThreads},
    {"reentry-from-send", reentryFromSend},
    {"released-instance", releasedInstance},
    {"no-timer", noTimer},
    {"slow-timer", slowTimer},
    {"fast-timer", fastTimer},
    {"release-while-moving", releaseWhileMoving},
    {"unload-while-moving", unloadWhileMoving},
    {"unknown-parameter", unknownParameter},
    {"address-out-of-range", addressOutOfRange},
    {"parameters-unread", parametersUnread},
    {"send-missing", sendMissing},
    {"shared-send-context", sharedSendContext},
    {"kept-buffer", keptBuffer},
    {"keeps-the-contract", keepsTheContract},
    {"release-from-send", releaseFromSend},
    {"release-from-other-thread", releaseFromOtherThread},
    {"reentry-then-crash", reentryThenCrash},
    {"exit-after-break", exitAfterBreak},
    {"exit-from-other-thread", exitFromOtherThread},
    {"exit-while-moving", exitWhileMoving},
    {"probe-and-unload", probeAndUnload},
    {"parameters", withParameters},
    {"unannounced-identifier", unannouncedIdentifier},
    {"unannounced-action", unannouncedAction},
    {"null-identifier", nullIdentifier},
    {"many-unknown-handles", manyUnknownHandles},
    {"many-instances", manyInstances},
    {"release-again-after-many", releaseAgainAfterMany},
#if !defined(_WIN32)
    {"stderr-a-socket", standardErrorASocket},
    {"stderr-a-serial-line", standardErrorASerialLine},
#endif
};

int main(int argc, char **argv) {
    size_t i;
    void *module;
    void (*run)(void) = NULL;
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: contract_breaker MODE MODULE [FRAMES-FILE]\n");
        return 2;
    }
    for (i = 0; i < sizeof MODES / sizeof MODES[0]; ++i)
        if (strcmp(argv[1], MODES[i].name) == 0) run = MODES[i].run;
    if (strncmp(argv[1], "parameters=", 11) == 0) {
        /* The text begins after the 11 characters of "parameters=", and it may be anything, so it
           cannot be looked up in the table. */
        parameterText = argv[1] + 11;
        run = withParameters;
    }
    modulePath = argv[2];
    /* Taken before the load below, because this mode has to see the module really unloaded between
       its rounds. */
    if (run == probeAndUnload) {
        run();
        return 0;
    }
    if (run == NULL) {
        fprintf(stderr, "contract_breaker: unknown mode '%s'\n", argv[1]);
        return 2;
    }
    module = openModule(argv[2]);
    if (module == NULL) {
        fprintf(stderr, "contract_breaker: cannot load %s\n", argv[2]);
        return 3;
    }
    *(void **)&init = symbolOf(module, "kvdll_init");
    *(void **)&release = symbolOf(module, "kvdll_release");
    *(void **)&execute = symbolOf(module, "kvdll_execute");
    *(void **)&movePtz = symbolOf(module, "kvdll_movePtz");
    *(void **)&handleEvent = symbolOf(module, "kvdll_handleEvent");
    /* Checked before the mode runs, since the modes call through these pointers without asking. */
    if (!init || !release || !execute || !movePtz || !handleEvent) {
        fprintf(stderr, "contract_breaker: %s lacks entry points\n", argv[2]);
        return 3;
    }
    if (argc == 4 && (line = fopen(argv[3], "wb")) == NULL) {
        fprintf(stderr, "contract_breaker: cannot write %s\n", argv[3]);
        return 2;
    }
    run();
    /* Reached only by modes that return; those that call exit leave the file to be flushed by the
       C library. */
    if (line != NULL) fclose(line);
    closeModule(module); /* the checking module reports at unload */
    /* Asked last, so that output from the unload counts as well. */
    return standardErrorIsQuiet() ? 0 : 4;
}
