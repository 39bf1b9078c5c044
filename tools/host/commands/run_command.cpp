// run SCRIPT|- and demo: a script on a host line. A script file is read and
// checked whole before the line is opened; standard input is taken line by
// line, a bad line reported and skipped. Either way a bad line makes the exit
// code 1. A command waits until the frames of the one before are on the
// line; a stop request ends the script before its next command.
#include <sstream>

#include "commands/script_runner.h"
#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "platform/byte_input.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"
#include "platform/text_input.h"
#include "session/line_session.h"

namespace {

// Reduces the tool context to what the parser checks lines against. The order of the setups
// matters: parseWords gives a line without @ADDRESS to the first address in this list.
ScriptContext contextFor(const ToolContext &context) {
    ScriptContext scriptContext;
    for (const CameraSetup &setup : context.setups) scriptContext.addresses.push_back(setup.address);
    for (const ButtonInfo &button : context.capabilities.buttons) scriptContext.buttons.push_back(button.id);
    scriptContext.presetMin = context.capabilities.presetMin;
    scriptContext.presetMax = context.capabilities.presetMax;
    return scriptContext;
}

// The whole script, also from a device or a pipe that takes its time: each
// read gives way to a stop request (Stopped, with nothing run).
ReadStatus readWholeFile(const std::string &path, std::string &text, std::string &error) {
    std::unique_ptr<ByteInput> input = ByteInput::openFile(path, error);
    if (!input) return ReadStatus::Failed;
    uint8_t chunk[65536];
    while (true) {
        size_t count = 0;
        const ReadStatus status = input->read(chunk, sizeof chunk, count, error);
        if (status != ReadStatus::Data) return status;
        text.append(reinterpret_cast<const char *>(chunk), count);
    }
}

// Goes on after a bad line, so one run reports them all. Blank and comment lines give no command
// but are counted, which keeps the numbers in the messages equal to those of the file.
bool parseAll(const std::string &name, const std::string &text, const ScriptContext &context,
              std::vector<ScriptCommand> &commands) {
    std::istringstream input(text);
    bool ok = true;
    int number = 0;
    for (std::string line; std::getline(input, line);) {
        std::optional<ScriptCommand> command;
        std::string error;
        if (!parseScriptLine(line, ++number, context, command, error)) {
            writeStandardError("kvhost: " + name + ": " + error + "\n");
            ok = false;
        } else if (command) {
            commands.push_back(*command);
        }
    }
    return ok;
}

int runStandardInput(LineSession &line, const ScriptContext &context) {
    TextInput reader(ByteInput::standardInput(), SCRIPT_LINE_MAX);
    bool ok = true;
    int number = 0;
    // The stop request is tested before the read, since the read may block until more input comes.
    for (std::string text; !stop_signal::requested() && reader.next(text);) {
        std::optional<ScriptCommand> command;
        std::string error;
        if (!parseScriptLine(text, ++number, context, command, error)) {
            writeStandardError("kvhost: standard input: " + error + "\n");
            ok = false;
        } else if (command && (!line.waitForCommands() || !runScriptCommand(line.cameras(), line, *command))) {
            // Reached when waitForCommands or the command itself returns false. ok stays as it
            // was, so a wait cut short does not count as a bad line.
            break;
        }
    }
    if (!reader.error().empty()) {
        writeStandardError("kvhost: cannot read standard input: " + reader.error() + "\n");
        ok = false;
    }
    return ok ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace

int runScript(const ToolContext &context) {
    const CommandLine &commandLine = context.commandLine;
    bool demo = commandLine.subcommand == "demo";
    bool fromStandardInput = !demo && commandLine.argument == "-";
    ScriptContext scriptContext = contextFor(context);
    std::vector<ScriptCommand> commands;
    if (!fromStandardInput) {
        std::string name = demo ? "demo" : commandLine.argument, text = demo ? DEMO_SCRIPT : "", error;
        const ReadStatus read = demo ? ReadStatus::End : readWholeFile(name, text, error);
        if (read == ReadStatus::Stopped) return stop_signal::interrupted() ? EXIT_INTERRUPTED : EXIT_FAILED;
        if (read == ReadStatus::Failed) {
            writeStandardError("kvhost: cannot read the script " + name + ": " + error + "\n");
            return EXIT_FAILED;
        }
        if (!parseAll(name, text, scriptContext, commands)) return EXIT_FAILED;
    }
    FrameLog log;
    LineSession line(log);
    std::string error;
    if (!line.start(context.module->api, lineSetupFor(context), error)) {
        writeStandardError("kvhost: " + error + "\n");
        return EXIT_FAILED;
    }
    int status = EXIT_DONE;
    if (fromStandardInput) {
        status = runStandardInput(line, scriptContext);
    } else {
        for (const ScriptCommand &command : commands)
            if (!line.waitForCommands() || !runScriptCommand(line.cameras(), line, command)) break;
    }
    line.finish();
    if (stop_signal::interrupted()) log.note("stopped");
    return line.exitStatus(status);
}
