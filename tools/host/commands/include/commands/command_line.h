// The tool's command line: a subcommand with its own options, which may
// stand before or after the subcommand's name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "web/listen_address.h"

struct CommandLine {
    std::string subcommand;  // info, run, demo, monitor, interactive, serve, ports
    std::string argument;    // run: script path or "-"; monitor: source, "-" or empty with --pty
    std::vector<long long> addresses;
    std::vector<std::pair<std::string, std::string>> parameters;  // --param NAME=VALUE, in order
    bool parameterAddressFirst = false;                           // a --param address=N came before every --address
    std::string port;
    bool pty = false;
    bool noReconnect = false;  // a network line whose link goes down ends the run
    std::string rs485;         // --rs485 MODE for a local port, checked; empty without it
    std::string modulePath;
    std::string listen = DEFAULT_LISTEN_ADDRESS;  // serve: ADDR:PORT, checked
    std::vector<std::string> allowHosts;          // serve: --allow-host NAME, checked
    std::string tokenFile;                        // serve: --token-file FILE, or empty
};

enum class CommandLineResult { Run, Help, Bad };

// Help leaves the text to print (the help, or the version for --version) in
// text; Bad leaves a one-line message saying what was wrong.
CommandLineResult parseCommandLine(int argc, const char *const *argv, CommandLine &line, std::string &text);
