// The tool's subcommands. Each returns the process exit code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "module/camera_parameters.h"
#include "module/capabilities.h"
#include "module/driver_module.h"
#include "session/line_session.h"

struct ToolContext {
    CommandLine commandLine;
    // The one owner of the loaded module: loaded by main, except for ports,
    // which needs none, and monitor, which loads it only for a live line.
    std::unique_ptr<DriverModule> module;
    Capabilities capabilities;
    std::vector<CameraSetup> setups;  // run, demo, interactive and serve: the cameras on the line
};

// Loads the module named on the command line (or the default one) and reads
// its capability text.
bool loadModuleAndCapabilities(ToolContext &context, std::string &error);

// The line the command line asks for, with the module's settings.
LineSetup lineSetupFor(const ToolContext &context);

int runInfo(const ToolContext &context);
int runScript(const ToolContext &context);  // run SCRIPT|- and demo
int runMonitor(ToolContext &context);
int runInteractive(const ToolContext &context);
int runServe(const ToolContext &context);
int runPorts();

extern const char DEMO_SCRIPT[];
