/*
 * Logs one script command, hands it to the camera set and turns the outcome into log lines. A
 * command refused because the line is down is also told on standard error, yet still counts as
 * carried out. Only a wait cut short by a stop request yields false.
 */
#include "commands/script_runner.h"

#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

namespace {

// The refresh test has to precede the general -1 test, which would otherwise match first.
std::string resultText(int32_t code, int32_t result) {
    // The refresh always answers -1, having done its work.
    if (code == KVDLL_CMD_REFRESH && result == KVDLL_NOT_HANDLED) return "-1, as the refresh always answers";
    if (result == KVDLL_NOT_HANDLED) return "not handled (-1)";
    if (result == KVDLL_BAD_PRESET) return "preset out of range (-2)";
    return "result " + std::to_string(result);
}

// A command the line could not take now is said, in the log and on
// standard error, and the script goes on.
bool refused(FrameSink &log, const CameraCall &call) {
    if (!call.lineDown) return false;
    log.note(std::string("  not sent: ") + CameraSet::LINE_DOWN);
    writeStandardError(std::string("kvhost: not sent: ") + CameraSet::LINE_DOWN + "\n");
    return true;
}

}  // namespace

bool runScriptCommand(CameraSet &cameras, FrameSink &log, const ScriptCommand &command) {
    bool several = cameras.addresses().size() > 1;
    // With several cameras a move for address 2 is logged as "> @2 " and its text; a wait names no
    // camera.
    std::string target = several ? "@" + std::to_string(command.address) + " " : "";
    log.note("> " + (command.op == ScriptOp::Wait ? std::string() : target) + command.text);
    switch (command.op) {
        case ScriptOp::Move:
            refused(log, cameras.move(command.address, command.values[0], command.values[1], command.values[2]));
            return true;
        case ScriptOp::Exec: {
            const CameraCall call = cameras.execute(command.address, command.values[0], command.values[1]);
            // The refusal is tested first, so a result is reported only for a call the line took.
            if (!refused(log, call) && call.result != KVDLL_OK)
                log.note("  module answered: " + resultText(command.values[0], call.result));
            return true;
        }
        case ScriptOp::Press: refused(log, cameras.press(command.address, command.button)); return true;
        case ScriptOp::Wait: return !stop_signal::waitFor(command.values[0]);
    }
    return true;
}
