// Only kvdll_init may touch the heap, and only for its one instance: hosts
// call the rest from timer ticks and input handlers. Allocations are counted
// by replacing malloc and its siblings in this executable (glibc's own stay
// reachable as __libc_*); under AddressSanitizer, which owns malloc, through
// its allocation hooks instead.
#include "kvdll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse it in a joint condition.
#define KVDLL_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// For compilers that announce AddressSanitizer by this macro. The definition is identical to the
// one above, so meeting both is no redefinition error.
#define KVDLL_UNDER_ASAN 1
#endif

namespace {

// Off except during a measurement, since the test framework and the runtime use the heap as well.
// All three atomics start from constants, so they are ready even for a malloc that runs before
// main.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> frees{0};

// Called from inside malloc, so it must not allocate itself, or it would call itself without end.
void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void noteFree(const volatile void *p) {
    // Freeing null releases nothing and is not counted, which keeps the frees comparable with the
    // allocations.
    if (p != nullptr && counting.load(std::memory_order_relaxed)) frees.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(KVDLL_UNDER_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                         void (*free_hook)(const volatile void *));
namespace {
void onMalloc(const volatile void *, size_t) { noteAllocation(); }
void onFree(const volatile void *p) { noteFree(p); }
// The variable exists for its initialiser, which installs the hooks during start-up, before the
// tests run.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace
#else
extern "C" {
// The replacements below have to forward to these names; calling the plain malloc or free from
// them would only lead back into the replacement.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);

void *malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size) {
    // Counts as one allocation and no free, even when the block moves, because the old block is
    // released inside glibc and not through the free below.
    noteAllocation();
    return __libc_realloc(p, size);
}
void *memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
// This and posix_memalign go through memalign, which does the counting; noting the call here too
// would count it twice.
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void **out, size_t alignment, size_t size) {
    *out = memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void free(void *p) {
    noteFree(p);
    __libc_free(p);
}
}  // extern "C"
#endif

namespace {

struct HeapUse {
    long allocations;
    long frees;
};

// Counts the heap calls made by work alone; nothing else runs meanwhile.
template <typename Work>
HeapUse heapUseOf(Work &&work) {
    // The counters are cleared while counting is off and read after it is off again, so only calls
    // made inside work are included. Whatever work builds itself, such as a string, is counted
    // too.
    allocations = 0;
    frees = 0;
    counting = true;
    work();
    counting = false;
    return {allocations.load(), frees.load()};
}

// Keeps frames in fixed storage, so that the callback itself allocates
// nothing; the count shows that the calls really sent.
struct Recorder {
    int frames = 0;
    uint8_t last[KVDLL_FRAME_SIZE] = {};
};

// The driver's callback. The context is the address of a Recorder passed to kvdll_init as an
// integer, so that object must live as long as frames can arrive, and length must not exceed
// KVDLL_FRAME_SIZE.
int32_t record(intptr_t context, const uint8_t *frame, int32_t length) {
    auto *recorder = reinterpret_cast<Recorder *>(context);
    std::memcpy(recorder->last, frame, static_cast<size_t>(length));
    ++recorder->frames;
    return 0;
}

const char TYPICAL_PARAMETERS[] = "<caps><parameter name='address'>5</parameter></caps>";

TEST(HeapUse, CountingSeesAllocations) {
    // Guards against a counter that sees nothing (the replacement not taking
    // effect), which would pass every check below.
    // Called through volatile pointers, which the compiler cannot elide.
    void *(*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void *) = std::free;
    const HeapUse use = heapUseOf([&] { release(allocate(100)); });
    EXPECT_EQ(use.allocations, 1);
    EXPECT_EQ(use.frees, 1);
}

TEST(HeapUse, InitAllocatesOnlyItsInstanceAndReleaseFreesIt) {
    // A thousand elements, so that an allocation per element or one growing copy of the text would
    // show up as more than a single allocation.
    std::string manyElements;
    for (int i = 0; i < 1000; ++i) manyElements += " <parameter name='address'>" + std::to_string(i) + "</parameter>";
    const std::vector<const char *> texts = {TYPICAL_PARAMETERS, nullptr, "", manyElements.c_str(),
                                             kvdll_getCapabilities(0)};
    for (const char *text : texts) {
        // A std::string cannot be made from a null pointer, hence the separate label. Long texts
        // are cut to 60 characters to keep a failure readable.
        SCOPED_TRACE(text == nullptr ? "null text" : std::string(text).substr(0, 60));
        DriverInstance *instance = nullptr;
        // Context 0 gives record no Recorder to write to, so this relies on neither kvdll_init nor
        // kvdll_release sending a frame.
        const HeapUse init = heapUseOf([&] { instance = kvdll_init(1, 0, text, record, 0); });
        EXPECT_EQ(init.allocations, 1);
        EXPECT_EQ(init.frees, 0);
        const HeapUse release = heapUseOf([&] { kvdll_release(instance); });
        EXPECT_EQ(release.allocations, 0);
        EXPECT_EQ(release.frees, 1);
    }
}

// Main paths of every other entry point; setup puts the instance in the
// state the call needs and is not counted.
struct Case {
    const char *label;
    // Creating a std::function may allocate, but the table is complete before any counting starts,
    // and calling one adds no allocation of its own.
    std::function<void(DriverInstance *)> setup;
    std::function<void(DriverInstance *)> call;
    // Frames expected from call alone, without those that setup sent.
    int framesSent;
};

void nothing(DriverInstance *) {}

TEST(HeapUse, NoOtherCallAllocates) {
    // The frame counts show which path was taken. Panning while a zoom runs takes two frames, a
    // refresh sends one during a motion and none at rest, and the refused preset 65 sends none
    // where 64 sends one.
    const std::vector<Case> cases = {
        {"pan", nothing, [](DriverInstance *d) { kvdll_movePtz(d, 300, 0, 0); }, 1},
        {"pan and tilt at the limits", nothing, [](DriverInstance *d) { kvdll_movePtz(d, INT32_MIN, INT32_MAX, 0); },
         1},
        {"stop", [](DriverInstance *d) { kvdll_movePtz(d, 300, 0, 0); },
         [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 0); }, 1},
        {"zoom", nothing, [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 5); }, 1},
        {"zoom stop then pan", [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 5); },
         [](DriverInstance *d) { kvdll_movePtz(d, 300, 0, 0); }, 2},
        {"refresh of a motion", [](DriverInstance *d) { kvdll_movePtz(d, -300, 300, 0); },
         [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_REFRESH, 0); }, 1},
        {"refresh at rest", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_REFRESH, 0); }, 0},
        {"drive", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_DRIVE, -5); }, 1},
        {"switch on", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_SWITCH_ON, 0); }, 1},
        {"switch off", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_SWITCH_OFF, 0); }, 0},
        {"preset", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_PRESET, 64); }, 1},
        {"preset plus 100", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_PRESET_PLUS_100, 1); }, 1},
        {"bad preset", nothing, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_PRESET, 65); }, 0},
        {"accepted codes", nothing,
         [](DriverInstance *d) {
             kvdll_execute(d, KVDLL_CMD_ACCEPTED_20, 0);
             kvdll_execute(d, KVDLL_CMD_ACCEPTED_104, 0);
         },
         0},
        {"unknown code", nothing, [](DriverInstance *d) { kvdll_execute(d, 257, 0); }, 0},
        {"menu button", nothing, [](DriverInstance *d) { kvdll_handleEvent(d, "OPEN_CLOSE_MENU", "press"); }, 1},
        {"last button", nothing, [](DriverInstance *d) { kvdll_handleEvent(d, "EAST", "press"); }, 1},
        {"unknown button", nothing, [](DriverInstance *d) { kvdll_handleEvent(d, "east", "press"); }, 0},
        {"other action", nothing, [](DriverInstance *d) { kvdll_handleEvent(d, "OK", "release"); }, 0},
        {"null texts", nothing, [](DriverInstance *d) { kvdll_handleEvent(d, nullptr, nullptr); }, 0},
        {"descriptions", nothing,
         [](DriverInstance *) {
             kvdll_getModelList(0);
             kvdll_getCapabilities(0);
             kvdll_getIcon(0, 0, 0);
         },
         0},
        {"null instance", nothing,
         [](DriverInstance *) {
             kvdll_movePtz(nullptr, 300, 0, 0);
             kvdll_execute(nullptr, KVDLL_CMD_SWITCH_ON, 0);
             kvdll_handleEvent(nullptr, "OK", "press");
             kvdll_release(nullptr);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the instance and fresh for each case, so it outlives the release at the
        // end of the loop and no motion or count carries over from the case before.
        Recorder recorder;
        DriverInstance *instance = kvdll_init(reinterpret_cast<intptr_t>(&recorder), 0, TYPICAL_PARAMETERS, record, 0);
        ASSERT_NE(instance, nullptr);
        c.setup(instance);
        // Drops the frames that setup caused, such as the pan that the stop case needs to have
        // something to stop.
        recorder.frames = 0;
        const HeapUse use = heapUseOf([&] { c.call(instance); });
        // Checked only after the measurement, because a failing expectation builds its message on
        // the heap.
        EXPECT_EQ(use.allocations, 0);
        EXPECT_EQ(use.frees, 0);
        // Guards the zeros above: a call that returned early would use no heap either, but it
        // would miss its frames.
        EXPECT_EQ(recorder.frames, c.framesSent);
        kvdll_release(instance);
    }
}

}  // namespace
