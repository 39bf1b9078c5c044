// info: the module's descriptions as a readable summary, the buttons drawn on
// their grid.
#include <algorithm>
#include <cstdio>
#include <set>

#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "platform/module_file_version.h"
#include "platform/standard_streams.h"

namespace {

std::string cell(const std::string &text, size_t width) {
    std::string shown = text.size() > width ? text.substr(0, width - 1) + "~" : text;
    return " " + shown + std::string(width - shown.size(), ' ') + " ";
}

void printButtonGrid(const std::vector<ButtonInfo> &buttons) {
    std::set<int> xs, ys;
    for (const ButtonInfo &button : buttons) {
        xs.insert(button.x);
        ys.insert(button.y);
    }
    size_t width = 4;
    for (const ButtonInfo &button : buttons)
        width = std::max({width, button.id.size(), button.icon.size() + 2, button.label.size()});
    std::string rule = "  +";
    for (size_t i = 0; i < xs.size(); ++i) rule += std::string(width + 2, '-') + "+";
    std::printf("%s\n", rule.c_str());
    for (int y : ys) {
        // Three text rows per grid row: id, [icon], label.
        for (int row = 0; row < 3; ++row) {
            std::string line = "  |";
            for (int x : xs) {
                auto found = std::find_if(buttons.begin(), buttons.end(),
                                          [&](const ButtonInfo &b) { return b.x == x && b.y == y; });
                std::string text;
                if (found != buttons.end())
                    text = row == 0 ? found->id : row == 1 ? "[" + found->icon + "]" : found->label;
                line += cell(text, width) + "|";
            }
            std::printf("%s\n", line.c_str());
        }
        std::printf("%s\n", rule.c_str());
    }
}

}  // namespace

int runInfo(const ToolContext &context) {
    const Capabilities &caps = context.capabilities;
    const KvdllApi &api = context.module->api;
    std::printf("module      %s\n", context.module->path.c_str());
    const ModuleFileVersion version = moduleFileVersion(context.module->path);
    if (version.version.empty()) std::printf("version     not given: %s\n", version.source.c_str());
    else std::printf("version     %s, %s\n", version.version.c_str(), version.source.c_str());
    std::printf("models     ");
    for (const char *const *model = api.getModelList(0); model != nullptr && *model != nullptr; ++model)
        std::printf(" %s", *model);
    std::printf("\nicon        %s\n", api.getIcon(0, 0, 0) != nullptr ? "yes" : "none");
    std::printf("presets     %d to %d\n", caps.presetMin, caps.presetMax);
    std::printf("motion      pan/tilt/zoom %s, focus %s\n", caps.ptz ? "yes" : "no",
                caps.focus.empty() ? "not given" : caps.focus.c_str());
    std::printf("parameters ");
    for (const ParameterInfo &parameter : caps.parameters)
        std::printf(" %s (default %s)", parameter.name.c_str(), parameter.defaultValue.c_str());
    std::printf("\nline        %s, %s (%s)\n", caps.interfaceType.c_str(), describeLine(caps.line).c_str(),
                caps.line.text.c_str());
    std::printf("timer       every %d ms (refresh, command %d)\n", caps.timerIntervalMs, KVDLL_CMD_REFRESH);
    std::printf("buttons     %zu, by position:\n", caps.buttons.size());
    printButtonGrid(caps.buttons);
    for (const ButtonInfo &button : caps.buttons)
        std::printf("  %-16s icon %-5s pos %3d,%-3d %s\n", button.id.c_str(), button.icon.c_str(), button.x, button.y,
                    button.label.empty() ? "(no label)" : button.label.c_str());
    return writeStandardOutput("") ? EXIT_DONE : EXIT_FAILED;
}
