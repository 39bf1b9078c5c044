// kvhost: a command-line host for the camera driver module. It loads the
// module by path, as a host application does, and drives it from a script,
// a built-in demo, the keyboard or a browser; or it decodes what went over
// the line.
#include <cstdio>

#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "frames/frame_sink.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

int main(int argc, char **argv) {
    openClosedStandardStreams();
    const ProgramArguments arguments(argc, argv);
    elapsedSeconds();  // time stamps count from here
    ToolContext context;
    std::string text;
    switch (parseCommandLine(arguments.count(), arguments.values(), context.commandLine, text)) {
        case CommandLineResult::Help: return writeStandardOutput(text) ? EXIT_DONE : EXIT_FAILED;
        case CommandLineResult::Bad:
            std::fprintf(stderr, "kvhost: %s\nRun 'kvhost --help' for the subcommands and their options.\n",
                         text.c_str());
            return EXIT_BAD_COMMAND_LINE;
        case CommandLineResult::Run: break;
    }
    stop_signal::install();
    const CommandLine &commandLine = context.commandLine;
    if (commandLine.subcommand == "ports") return runPorts();
    // monitor needs the module only to set up a live line, and loads it then.
    if (commandLine.subcommand == "monitor") return runMonitor(context);
    std::string error;
    if (!loadModuleAndCapabilities(context, error)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (commandLine.subcommand == "info") return runInfo(context);
    // Addresses and parameters are checked against what the module announces.
    if (!buildCameraSetups(context.capabilities, commandLine.addresses, commandLine.parameters, context.setups,
                           error)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    if (commandLine.subcommand == "interactive") return runInteractive(context);
    if (commandLine.subcommand == "serve") return runServe(context);
    return runScript(context);
}
