/*
 * Keeps the subcommands in one table that pairs each name with its help text, its needs and the
 * function that runs it. Lookup by name and the list of names both read that table, so a new entry
 * reaches both without further change. Table order is the order of the listed names.
 */
#include "commands/subcommand_table.h"

#include "commands/subcommands.h"

const std::vector<Subcommand> &subcommandTable() {
    // Built on the first call and kept until the process exits, so pointers into it stay valid.
    static const std::vector<Subcommand> table = {
        {"info", "what the module serves: models, presets, parameters, buttons, line, timer", SubcommandNeeds::Module,
         [](ToolContext &context) { return runInfo(context); }},
        {"run", "run a script file, or commands from standard input (-)", SubcommandNeeds::Cameras,
         [](ToolContext &context) { return runScript(context); }},
        {"demo", "a short built-in script (about ten seconds)", SubcommandNeeds::Cameras,
         [](ToolContext &context) { return runScript(context); }},
        {"monitor", "decode frames read from a serial port, a pty, a capture file or standard input",
         SubcommandNeeds::Nothing, [](ToolContext &context) { return runMonitor(context); }},
        {"interactive", "drive the cameras from the keyboard", SubcommandNeeds::Cameras,
         [](ToolContext &context) { return runInteractive(context); }},
        {"serve", "drive the cameras from a browser: a control panel on a local address", SubcommandNeeds::Cameras,
         [](ToolContext &context) { return runServe(context); }},
        {"ports", "list the serial ports that --port can name", SubcommandNeeds::Nothing,
         [](ToolContext &) { return runPorts(); }},
    };
    return table;
}

// The match is exact and case-sensitive; an unknown name gives null.
const Subcommand *findSubcommand(const std::string &name) {
    for (const Subcommand &subcommand : subcommandTable())
        if (name == subcommand.name) return &subcommand;
    return nullptr;
}

std::string subcommandNames() {
    const std::vector<Subcommand> &table = subcommandTable();
    std::string names;
    // The first name gets no separator and the last gets " or ": "info, run, demo, monitor,
    // interactive, serve or ports".
    for (size_t i = 0; i < table.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + table[i].name;
    return names;
}
