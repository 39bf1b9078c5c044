// The tool's subcommands. Each returns the process exit code.
#pragma once

#include <string>
#include <vector>

#include "module/camera_parameters.h"
#include "module/capabilities.h"
#include "commands/command_line.h"
#include "module/driver_module.h"

struct ToolContext {
    CommandLine commandLine;
    const DriverModule *module = nullptr;  // loaded by main, except for monitor (see there)
    Capabilities capabilities;
    std::vector<CameraSetup> setups;  // run, demo and interactive: the cameras on the line
};

// Loads the module named on the command line and reads its capability text.
bool loadModuleAndCapabilities(ToolContext &context, std::unique_ptr<DriverModule> &module, std::string &error);

int runInfo(const ToolContext &context);
int runScript(const ToolContext &context);  // run SCRIPT|- and demo
int runMonitor(ToolContext &context);
int runInteractive(const ToolContext &context);

extern const char DEMO_SCRIPT[];
