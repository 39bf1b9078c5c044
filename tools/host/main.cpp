// kvhost: a command-line host for the camera driver module. It loads the
// module by path, as a host application does, and drives it from a script,
// a built-in demo or the keyboard; or it decodes what went over the line.
#include <cstdio>

#include "frame_sink.h"
#include "stop_signal.h"
#include "subcommands.h"

int main(int argc, char **argv) {
    elapsedSeconds();  // time stamps count from here
    ToolContext context;
    std::string error;
    if (!parseCommandLine(argc, argv, context.commandLine, error)) {
        std::fprintf(stderr, "kvhost: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    if (context.commandLine.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    stop_signal::install();
    const std::string &subcommand = context.commandLine.subcommand;
    // monitor needs the module only to set up a live line, and loads it then.
    if (subcommand == "monitor") return runMonitor(context);
    std::unique_ptr<DriverModule> module;
    if (!loadModuleAndCapabilities(context, module, error)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return 1;
    }
    if (subcommand == "info") return runInfo(context);
    if (subcommand == "interactive") return runInteractive(context);
    return runScript(context);
}
