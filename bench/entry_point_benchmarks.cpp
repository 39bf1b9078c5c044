// Each entry point on its main paths, called through pointers bound by name
// in the loaded module and, in the same run, in the null driver: the least a
// loaded driver can do for the same call.
#include "entry_point_benchmarks.h"

#include "driver_library.h"
#include "ratio_reporter.h"
#include "send_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Calls = void (*)(const KvdllApi &api, DriverInstance *instance);

// One row of the table. The same two function pointers run against each loaded driver, and the
// frame counts let runEntryCase check afterwards that the calls did their work. A pan with its
// stop expects 2 and 2, while a stop at rest expects 0 from the module and 1 from the null driver,
// which sends on each such call.
struct EntryCase {
    const char *name;
    Calls prepare;     // once, before the timed loop
    Calls calls;       // each iteration
    int moduleFrames;  // frames the module sends per iteration
    int nullFrames;    // frames the null driver sends per iteration (one per call that may send)
};

// The prepare step of cases that need no earlier motion, so that runEntryCase can call the pointer
// without a null check.
void nothing(const KvdllApi &, DriverInstance *) {}

// Only initAndRelease hands this text to init; runEntryCase passes a null one.
const char TYPICAL_PARAMETERS[] = "<caps><parameter name='address'>5</parameter></caps>";

// A host stops a motion it started, so the stops are measured with their start.
const EntryCase CASES[] = {
    {"movePtz/pan", nothing, [](const KvdllApi &a, DriverInstance *d) { a.movePtz(d, 300, 0, 0); }, 1, 1},
    {"movePtz/pan_and_tilt", nothing, [](const KvdllApi &a, DriverInstance *d) { a.movePtz(d, -20000, 12024, 0); }, 1,
     1},
    {"movePtz/pan_then_stop", nothing,
     [](const KvdllApi &a, DriverInstance *d) {
         // The pair ends with a stop, so each iteration begins from rest like the first one and is
         // due the same 2 frames.
         a.movePtz(d, 300, 0, 0);
         a.movePtz(d, 0, 0, 0);
     },
     2, 2},
    {"movePtz/zoom", nothing, [](const KvdllApi &a, DriverInstance *d) { a.movePtz(d, 0, 0, 5); }, 1, 1},
    {"movePtz/zoom_then_zoom_stop", nothing,
     [](const KvdllApi &a, DriverInstance *d) {
         // The second call has the same arguments as the at_rest case, which expects no frame from
         // the module; here one is due because a zoom came before it.
         a.movePtz(d, 0, 0, 5);
         a.movePtz(d, 0, 0, 0);
     },
     2, 2},
    {"movePtz/at_rest", nothing, [](const KvdllApi &a, DriverInstance *d) { a.movePtz(d, 0, 0, 0); }, 0, 1},
    {"execute/refresh_of_a_pan", [](const KvdllApi &a, DriverInstance *d) { a.movePtz(d, 300, 0, 0); },
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_REFRESH, 0); }, 1, 1},
    {"execute/refresh_of_a_zoom", [](const KvdllApi &a, DriverInstance *d) { a.movePtz(d, 0, 0, -5); },
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_REFRESH, 0); }, 1, 1},
    {"execute/refresh_at_rest", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_REFRESH, 0); }, 0, 1},
    {"execute/drive_19", nothing, [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_DRIVE, -5); }, 1,
     1},
    {"execute/switch_on_33", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_SWITCH_ON, 0); }, 1, 1},
    {"execute/preset_102", nothing, [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_PRESET, 10); }, 1,
     1},
    {"execute/preset_plus_100_103", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_PRESET_PLUS_100, 64); }, 1, 1},
    {"execute/accepted_20", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_ACCEPTED_20, 0); }, 0, 1},
    {"execute/switch_off_32", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_SWITCH_OFF, 0); }, 0, 1},
    {"execute/bad_preset_102", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.execute(d, KVDLL_CMD_PRESET, 65); }, 0, 1},
    {"execute/unknown_code", nothing, [](const KvdllApi &a, DriverInstance *d) { a.execute(d, 257, 0); }, 0, 1},
    {"handleEvent/OPEN_CLOSE_MENU", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "OPEN_CLOSE_MENU", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/OPEN_MENU_S", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "OPEN_MENU_S", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/OK", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "OK", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/NORTH", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "NORTH", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/SOUTH", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "SOUTH", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/WEST", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "WEST", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/EAST", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "EAST", KVDLL_ACTION_PRESS); }, 1, 1},
    {"handleEvent/unknown", nothing,
     [](const KvdllApi &a, DriverInstance *d) { a.handleEvent(d, "ZOOM", KVDLL_ACTION_PRESS); }, 0, 1},
};

void runEntryCase(benchmark::State &state, const KvdllApi &api, const EntryCase &entryCase, int framesPerIteration) {
    SendSink sink;
    DriverInstance *instance = api.init(reinterpret_cast<intptr_t>(&sink), 0, nullptr, sinkSend, 0);
    entryCase.prepare(api, instance);
    const int64_t framesBefore = sink.frames;
    for (auto _ : state) entryCase.calls(api, instance);
    if (sink.frames - framesBefore != static_cast<int64_t>(state.iterations()) * framesPerIteration)
        state.SkipWithError("the calls did not send the frames they should");
    benchmark::DoNotOptimize(sink.dataCharacters);
    // A camera is stopped before it is released, as a host must.
    api.movePtz(instance, 0, 0, 0);
    api.release(instance);
}

// Measures the whole life of an instance. The release sits inside the timed loop, so instances do
// not pile up however many iterations run, and its cost is part of the result. No frames are
// counted here.
void initAndRelease(benchmark::State &state, const KvdllApi &api) {
    SendSink sink;
    for (auto _ : state) {
        DriverInstance *instance = api.init(reinterpret_cast<intptr_t>(&sink), 0, TYPICAL_PARAMETERS, sinkSend, 0);
        benchmark::DoNotOptimize(instance);
        api.release(instance);
    }
}

}  // namespace

bool registerEntryBenchmarks() {
    static DriverLibrary module = loadDriverLibrary(KVDLL_MODULE_PATH);
    static DriverLibrary nullDriver = loadDriverLibrary(KVDLL_NULL_DRIVER_PATH);
    // The checking module in front of the same module; what it finds in the
    // benchmark's calls (a pan refreshed without pause) goes to a log of its
    // own, not into the table on standard error.
    setenv("WVCS850_CHECK_MODULE", KVDLL_MODULE_PATH, 1);
    setenv("WVCS850_CHECK_LOG", KVDLL_CHECK_LOG_PATH, 1);
    setenv("WVCS850_CHECK_STDERR", "0", 1);
    static DriverLibrary checking = loadDriverLibrary(KVDLL_CHECK_MODULE_PATH);
    for (const DriverLibrary *library : {&module, &nullDriver, &checking}) {
        if (library->error.empty()) continue;
        std::fprintf(stderr, "kvdll_bench: %s\n", library->error.c_str());
        return false;
    }
    // Each case on the module, then at once on the null driver, so that the
    // two run close together in time.
    for (const EntryCase &entryCase : CASES) {
        benchmark::RegisterBenchmark((std::string(ENTRY_PREFIX) + entryCase.name).c_str(),
                                     [&entryCase](benchmark::State &state) {
                                         runEntryCase(state, module.api, entryCase, entryCase.moduleFrames);
                                     });
        benchmark::RegisterBenchmark((std::string(NULL_PREFIX) + entryCase.name).c_str(),
                                     [&entryCase](benchmark::State &state) {
                                         runEntryCase(state, nullDriver.api, entryCase, entryCase.nullFrames);
                                     });
        benchmark::RegisterBenchmark((std::string(CHECK_PREFIX) + entryCase.name).c_str(),
                                     [&entryCase](benchmark::State &state) {
                                         runEntryCase(state, checking.api, entryCase, entryCase.moduleFrames);
                                     });
    }
    const std::string initName = "init_and_release/typical_text";
    benchmark::RegisterBenchmark((ENTRY_PREFIX + initName).c_str(),
                                 [](benchmark::State &state) { initAndRelease(state, module.api); });
    benchmark::RegisterBenchmark((NULL_PREFIX + initName).c_str(),
                                 [](benchmark::State &state) { initAndRelease(state, nullDriver.api); });
    benchmark::RegisterBenchmark((CHECK_PREFIX + initName).c_str(),
                                 [](benchmark::State &state) { initAndRelease(state, checking.api); });
    return true;
}
