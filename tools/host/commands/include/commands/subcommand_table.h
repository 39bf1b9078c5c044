// The tool's subcommands in one table: each one's name, its line in the help
// and how it runs. The command line offers them from it, and main runs the
// one chosen from it.
#pragma once

#include <string>
#include <vector>

struct ToolContext;

// What a subcommand needs before it runs.
enum class SubcommandNeeds {
    Nothing,  // ports; monitor, which loads the module itself for a live line
    Module,   // the module and its capability text
    Cameras,  // the module, and the cameras of the command line checked against it
};

struct Subcommand {
    const char *name;
    const char *summary;  // for the help
    SubcommandNeeds needs;
    int (*run)(ToolContext &context);  // the process exit code
};

const std::vector<Subcommand> &subcommandTable();
// The one of that name, or nullptr.
const Subcommand *findSubcommand(const std::string &name);
// "info, run, ... or ports", for a message.
std::string subcommandNames();
