// The tool's command line: a subcommand with its argument, and options that
// may stand before or after it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CommandLine {
    std::string subcommand;  // info, run, demo, monitor, interactive
    std::string argument;    // run: script path or "-"; monitor: source
    std::vector<long long> addresses;
    std::vector<std::pair<std::string, std::string>> parameters;  // --param NAME=VALUE, in order
    std::string port;
    bool pty = false;
    std::string modulePath;
    bool help = false;
};

bool parseCommandLine(int argc, const char *const *argv, CommandLine &line, std::string &error);
const char *usageText();
