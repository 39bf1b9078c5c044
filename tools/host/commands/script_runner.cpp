/*
 * Carries out one parsed command on the cameras, writing it to the log before it acts. A module
 * result other than KVDLL_OK is logged but does not end the script; only a wait that a stop
 * request cuts short returns false.
 */
#include "commands/script_runner.h"

#include "platform/stop_signal.h"

namespace {

// The refresh test has to come before the general one for -1, which would report it as not
// handled.
std::string resultText(int32_t code, int32_t result) {
    // The refresh always answers -1, having done its work.
    if (code == KVDLL_CMD_REFRESH && result == KVDLL_NOT_HANDLED) return "-1, as the refresh always answers";
    if (result == KVDLL_NOT_HANDLED) return "not handled (-1)";
    if (result == KVDLL_BAD_PRESET) return "preset out of range (-2)";
    return "result " + std::to_string(result);
}

}  // namespace

bool runScriptCommand(CameraSet &cameras, FrameSink &log, const ScriptCommand &command) {
    // With a single camera the address is left out, as in "> move 5 0 0"; with several the line
    // reads "> @2 move 5 0 0".
    bool several = cameras.addresses().size() > 1;
    std::string target = several ? "@" + std::to_string(command.address) + " " : "";
    log.note("> " + (command.op == ScriptOp::Wait ? std::string() : target) + command.text);
    switch (command.op) {
        case ScriptOp::Move:
            cameras.move(command.address, command.values[0], command.values[1], command.values[2]);
            return true;
        case ScriptOp::Exec: {
            int32_t result = cameras.execute(command.address, command.values[0], command.values[1]).result;
            if (result != KVDLL_OK) log.note("  module answered: " + resultText(command.values[0], result));
            return true;
        }
        case ScriptOp::Press: cameras.press(command.address, command.button); return true;
        case ScriptOp::Wait: return !stop_signal::waitFor(command.values[0]);
    }
    return true;
}
