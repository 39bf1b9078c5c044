/*
 * Turns argv into a CommandLine in a single pass, then checks the result as a whole. The pass
 * sorts words into options, which fill their fields at once, and positional words, which are only
 * collected, so options may stand anywhere. The subcommand and its argument are taken from the
 * positional words after the pass, because how many are allowed depends on the subcommand and on
 * --pty. False comes with a message in error, and line may then be partly filled.
 */
#include "command_line.h"

#include "text_number.h"

namespace {

// Monitor counts here although --pty takes the place of its source; parseCommandLine makes that
// exception.
bool needsArgument(const std::string &subcommand) { return subcommand == "run" || subcommand == "monitor"; }

bool knownSubcommand(const std::string &subcommand) {
    return subcommand == "info" || subcommand == "run" || subcommand == "demo" || subcommand == "monitor" ||
           subcommand == "interactive";
}

}  // namespace

const char *usageText() {
    return "usage: kvhost [OPTIONS] SUBCOMMAND\n"
           "subcommands:\n"
           "  info            what the module serves: models, presets, parameters, buttons, line, timer\n"
           "  run SCRIPT|-    run a script file, or commands from standard input\n"
           "  demo            a short built-in script (about ten seconds)\n"
           "  monitor SOURCE  decode frames read from a serial port, a pty or a capture file\n"
           "                  (with --pty instead of SOURCE: make a pty and decode what is written to it)\n"
           "  interactive     drive the camera from the keyboard\n"
           "options:\n"
           "  --module PATH       the driver module (default: the one built with this tool)\n"
           "  --address N         a camera on the line, 0..99; repeat for several (default: the module's)\n"
           "  --param NAME=VALUE  another parameter announced by the module\n"
           "  --port DEVICE       write frames to this serial port, set up as the module asks\n"
           "  --pty               write frames to a new pseudo-terminal and print the name of its other end\n";
}

bool parseCommandLine(int argc, const char *const *argv, CommandLine &line, std::string &error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not read
        // it again. A value is taken whatever it looks like: after --port, the word --pty becomes
        // the port's name.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                error = word + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (word == "-h" || word == "--help") {
            line.help = true;
        } else if (word == "--pty") {
            line.pty = true;
        } else if (word == "--module") {
            if (!value(line.modulePath)) return false;
        } else if (word == "--port") {
            if (!value(line.port)) return false;
        } else if (word == "--address") {
            long long address = 0;
            if (!value(text)) return false;
            if (!parseInteger(text, 0, 99, address)) {
                error = "--address " + text + ": expected a camera address from 0 to 99";
                return false;
            }
            line.addresses.push_back(address);
        } else if (word == "--param") {
            if (!value(text)) return false;
            // The first '=' splits, so a=b=c gives the name a and the value b=c. An empty value is
            // accepted, an empty name is not.
            size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--param " + text + ": expected NAME=VALUE";
                return false;
            }
            line.parameters.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return false;
        } else {
            // A lone "-" lands here too, as the option test wants more than one character; run
            // needs it for standard input.
            positional.push_back(word);
        }
    }
    // Help wins over a missing or unknown subcommand, but not over a bad option, which has already
    // returned from the loop.
    if (line.help) return true;
    if (positional.empty()) {
        error = "no subcommand given";
        return false;
    }
    line.subcommand = positional[0];
    if (!knownSubcommand(line.subcommand)) {
        error = "unknown subcommand '" + line.subcommand + "'";
        return false;
    }
    // The count includes the subcommand itself: 2 for "run FILE" and "monitor SOURCE", 1 for
    // "info" and for monitor with --pty.
    size_t wanted = needsArgument(line.subcommand) && !(line.subcommand == "monitor" && line.pty) ? 2 : 1;
    if (positional.size() != wanted) {
        error = line.subcommand + (wanted == 2 ? " needs exactly one argument" : " takes no argument");
        return false;
    }
    if (wanted == 2) line.argument = positional[1];
    if (!line.port.empty() && line.pty) {
        error = "--port and --pty exclude each other";
        return false;
    }
    return true;
}
