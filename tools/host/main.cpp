// kvhost: a command-line host for the camera driver module. It loads the
// module by path, as a host application does, and drives it from a script,
// a built-in demo, the keyboard or a browser; or it decodes what went over
// the line.
#include <chrono>

#include "commands/subcommand_table.h"
#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "common/process_clock.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"
#include "session/paced_line.h"

namespace {

// Time for what is queued on standard output and error to be written at the
// end; a reader that takes longer loses the rest.
constexpr std::chrono::seconds LAST_WRITES(1);

int runTool(const ProgramArguments &arguments) {
    elapsedSeconds();  // time stamps count from here
    ToolContext context;
    std::string text;
    switch (parseCommandLine(arguments.count(), arguments.values(), context.commandLine, text)) {
        case CommandLineResult::Help:
            return writeStandardOutput(text) && flushStandardOutput() ? EXIT_DONE : EXIT_FAILED;
        case CommandLineResult::Bad:
            writeStandardError("kvhost: " + text + "\nRun 'kvhost --help' for the subcommands and their options.\n");
            return EXIT_BAD_COMMAND_LINE;
        case CommandLineResult::Run: break;
    }
    if (!closingWait().problem.empty()) {
        writeStandardError("kvhost: " + closingWait().problem + "\n");
        return EXIT_BAD_COMMAND_LINE;
    }
    stop_signal::install();
    const Subcommand &subcommand = *findSubcommand(context.commandLine.subcommand);
    if (subcommand.needs == SubcommandNeeds::Nothing) return subcommand.run(context);
    std::string error;
    if (!loadModuleAndCapabilities(context, error)) {
        writeStandardError("kvhost: " + error + "\n");
        return EXIT_FAILED;
    }
    // Addresses and parameters are checked against what the module announces.
    if (subcommand.needs == SubcommandNeeds::Cameras &&
        !buildCameraSetups(context.capabilities, context.commandLine.addresses, context.commandLine.parameters,
                           context.setups, error, context.commandLine.parameterAddressFirst)) {
        writeStandardError("kvhost: " + error + "\n");
        return EXIT_BAD_COMMAND_LINE;
    }
    return subcommand.run(context);
}

}  // namespace

int main(int argc, char **argv) {
    openClosedStandardStreams();
    // The console's settings are given back after the last writes.
    const ProgramArguments arguments(argc, argv);
    const int status = runTool(arguments);
    drainStandardStreams(LAST_WRITES);
    // A run that would end well fails when its last lines could not be
    // written; one that already ends otherwise keeps its reason.
    return status == EXIT_DONE && standardOutputFailed() ? EXIT_FAILED : status;
}
