// Each entry point on its main paths, next to the least any call can do:
// copy a constant frame to the stack and hand it to the send function.
#include "driver_instance.h"
#include "kvdll.h"
#include "ratio_reporter.h"
#include "send_sink.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

const uint8_t CONSTANT_FRAME[KVDLL_FRAME_SIZE] = {0x02, 'A', 'D', '0', '1', ';', 'G', 'C', '7',
                                                  ':',  '9', '0', '2', '8', 'C', '4', '0', 0x03};

void sendConstantFrame(benchmark::State &state) {
    SendSink sink;
    SendCallback send = sinkSend;
    benchmark::DoNotOptimize(send);  // the call stays indirect, as in the module
    const intptr_t context = reinterpret_cast<intptr_t>(&sink);
    for (auto _ : state) {
        uint8_t frame[KVDLL_FRAME_SIZE];
        std::memcpy(frame, CONSTANT_FRAME, sizeof frame);
        send(context, frame, KVDLL_FRAME_SIZE);
    }
    benchmark::DoNotOptimize(sink.frames);
}

// prepare runs before every call and puts the instance in the state the call
// needs (a field write, inlined with the call; it costs next to nothing).
template <typename Prepare, typename Call>
void runEntryCase(benchmark::State &state, Prepare prepare, Call call, int framesPerCall) {
    SendSink sink;
    DriverInstance *instance = kvdll_init(reinterpret_cast<intptr_t>(&sink), 0, nullptr, sinkSend, 0);
    for (auto _ : state) {
        prepare(*instance);
        call(instance);
    }
    if (sink.frames != static_cast<int64_t>(state.iterations()) * framesPerCall)
        state.SkipWithError("the call did not send the frames it should");
    kvdll_release(instance);
}

template <typename Prepare, typename Call>
void addEntryCase(const char *name, Prepare prepare, Call call, int framesPerCall) {
    benchmark::RegisterBenchmark((std::string(ENTRY_PREFIX) + name).c_str(), [=](benchmark::State &state) {
        runEntryCase(state, prepare, call, framesPerCall);
    });
}

const auto atRest = [](DriverInstance &) {};
const auto panning = [](DriverInstance &d) { d.lastPan = 31900; };
const auto zooming = [](DriverInstance &d) { d.lastZoom = 5; };

void addEntryCases() {
    addEntryCase("movePtz/pan", atRest, [](DriverInstance *d) { kvdll_movePtz(d, 300, 0, 0); }, 1);
    addEntryCase("movePtz/pan_and_tilt", atRest, [](DriverInstance *d) { kvdll_movePtz(d, -20000, 12024, 0); }, 1);
    addEntryCase("movePtz/stop", panning, [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 0); }, 1);
    addEntryCase("movePtz/zoom", atRest, [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 5); }, 1);
    addEntryCase("movePtz/zoom_stop", zooming, [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 0); }, 1);
    addEntryCase("movePtz/at_rest", atRest, [](DriverInstance *d) { kvdll_movePtz(d, 0, 0, 0); }, 0);
    addEntryCase("execute/refresh", panning, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_REFRESH, 0); }, 1);
    addEntryCase("execute/refresh_at_rest", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_REFRESH, 0); },
                 0);
    addEntryCase("execute/drive_19", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_DRIVE, -5); }, 1);
    addEntryCase("execute/accepted_20", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_ACCEPTED_20, 0); },
                 0);
    addEntryCase("execute/switch_off_32", atRest,
                 [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_SWITCH_OFF, 0); }, 0);
    addEntryCase("execute/switch_on_33", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_SWITCH_ON, 0); },
                 1);
    addEntryCase("execute/preset_102", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_PRESET, 10); }, 1);
    addEntryCase("execute/preset_plus_100_103", atRest,
                 [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_PRESET_PLUS_100, 64); }, 1);
    addEntryCase("execute/bad_preset_102", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_PRESET, 65); },
                 0);
    addEntryCase("execute/accepted_104", atRest, [](DriverInstance *d) { kvdll_execute(d, KVDLL_CMD_ACCEPTED_104, 0); },
                 0);
    addEntryCase("execute/unknown_code", atRest, [](DriverInstance *d) { kvdll_execute(d, 257, 0); }, 0);
    addEntryCase("handleEvent/OPEN_CLOSE_MENU", atRest,
                 [](DriverInstance *d) { kvdll_handleEvent(d, "OPEN_CLOSE_MENU", KVDLL_ACTION_PRESS); }, 1);
    addEntryCase("handleEvent/OK", atRest, [](DriverInstance *d) { kvdll_handleEvent(d, "OK", KVDLL_ACTION_PRESS); },
                 1);
    addEntryCase("handleEvent/EAST", atRest,
                 [](DriverInstance *d) { kvdll_handleEvent(d, "EAST", KVDLL_ACTION_PRESS); }, 1);
    addEntryCase("handleEvent/unknown", atRest,
                 [](DriverInstance *d) { kvdll_handleEvent(d, "ZOOM", KVDLL_ACTION_PRESS); }, 0);
}

const char TYPICAL_PARAMETERS[] = "<caps><parameter name='address'>5</parameter></caps>";

void initAndRelease(benchmark::State &state) {
    SendSink sink;
    for (auto _ : state) {
        DriverInstance *instance = kvdll_init(reinterpret_cast<intptr_t>(&sink), 0, TYPICAL_PARAMETERS, sinkSend, 0);
        benchmark::DoNotOptimize(instance);
        kvdll_release(instance);
    }
}

const int registered = [] {
    benchmark::RegisterBenchmark(BASELINE_NAME, sendConstantFrame);
    addEntryCases();
    benchmark::RegisterBenchmark((std::string(ENTRY_PREFIX) + "init_and_release/typical_text").c_str(),
                                 initAndRelease);
    return 0;
}();

}  // namespace
