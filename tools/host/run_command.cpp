// run SCRIPT|- and demo: a script on a host line. A script file is checked
// whole before anything is sent; standard input is taken line by line, a bad
// line reported and skipped. Either way a bad line makes the exit code 1.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host_line.h"
#include "line_reader.h"
#include "script_runner.h"
#include "stop_signal.h"
#include "subcommands.h"

namespace {

// Collects what a line is checked against while parsing: the addresses the session holds and the
// button ids from the capabilities.
ScriptContext contextFor(const ToolContext &context, const HostSession &session) {
    ScriptContext scriptContext;
    scriptContext.addresses = session.addresses();
    for (const ButtonInfo &button : context.capabilities.buttons) scriptContext.buttons.push_back(button.id);
    return scriptContext;
}

// Goes on after a bad line so that one run reports them all. The good commands are stored even
// then, so the caller must not use the list when this returns false.
bool parseAll(const std::string &name, std::istream &input, const ScriptContext &context,
              std::vector<ScriptCommand> &commands) {
    bool ok = true;
    int number = 0;
    for (std::string text; std::getline(input, text);) {
        std::optional<ScriptCommand> command;
        std::string error;
        // The number rises for blank and comment lines too, which parse as true without a command,
        // so that messages give the line's place in the file.
        if (!parseScriptLine(text, ++number, context, command, error)) {
            std::fprintf(stderr, "kvhost: %s: %s\n", name.c_str(), error.c_str());
            ok = false;
        } else if (command) {
            commands.push_back(*command);
        }
    }
    return ok;
}

// Runs each command as soon as its line is parsed, so those before a bad line have already been
// carried out when it is reported.
int runStandardInput(HostLine &line, const ScriptContext &context) {
    LineReader reader(STDIN_FILENO);
    bool ok = true;
    int number = 0;
    for (std::string text; !stop_signal::requested() && reader.next(text);) {
        std::optional<ScriptCommand> command;
        std::string error;
        if (!parseScriptLine(text, ++number, context, command, error)) {
            std::fprintf(stderr, "kvhost: standard input: %s\n", error.c_str());
            ok = false;
        } else if (command && !runScriptCommand(line.session(), line.log(), *command)) {
            // Only a wait cut short by stop ends the loop here; runScript then sees the stop
            // request and its exit code replaces this one.
            break;
        }
    }
    return ok ? 0 : 1;
}

}  // namespace

// The line must start first, as the parser's addresses come from its session. A stop request
// decides the exit code before a failed line does, and that before a bad line of standard input.
int runScript(const ToolContext &context) {
    FrameLog log(stdout);
    HostLine line(log);
    std::string error;
    if (!line.start(context, error)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return 1;
    }
    ScriptContext scriptContext = contextFor(context, line.session());
    int status = 0;
    if (context.commandLine.subcommand == "run" && context.commandLine.argument == "-") {
        status = runStandardInput(line, scriptContext);
    } else {
        bool demo = context.commandLine.subcommand == "demo";
        std::string name = demo ? "demo" : context.commandLine.argument;
        std::ifstream file;
        std::istringstream builtIn(DEMO_SCRIPT);
        if (!demo) {
            file.open(name);
            if (!file) {
                std::fprintf(stderr, "kvhost: cannot read the script %s\n", name.c_str());
                return 1;
            }
        }
        std::vector<ScriptCommand> commands;
        // One bad line ends the run here, before any command of the script has been carried out.
        if (!parseAll(name, demo ? static_cast<std::istream &>(builtIn) : file, scriptContext, commands)) return 1;
        for (const ScriptCommand &command : commands)
            if (!runScriptCommand(line.session(), line.log(), command)) break;
    }
    // Finishing comes before the checks below, so a stop or a line failure during it still shows
    // in the exit code.
    line.finish();
    if (stop_signal::requested()) {
        log.note("stopped");
        // The shell's usual code for a program ended by Ctrl-C: 128 plus signal number 2.
        return 130;
    }
    return line.lineFailed() ? 1 : status;
}
