// info: the module's descriptions as a readable summary, the buttons drawn on
// their grid.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "platform/module_file_version.h"
#include "platform/standard_streams.h"

namespace {

// printf's formatting, onto the end of text: the summary's columns are
// widths and alignments of printf's own.
// NOLINTNEXTLINE(cert-dcl50-cpp)
void print(std::string &text, const char *format, ...) {
    // The measuring call to vsnprintf uses up its argument list, so the formatting call needs a
    // copy taken before it.
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // An empty result or a formatting error (a negative length) leaves text as it was.
    if (length > 0) {
        // The extra byte holds the terminating null that vsnprintf writes; pop_back drops it
        // again, so no null ends up in the middle of text.
        std::string formatted(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(formatted.data(), formatted.size(), format, again);
        formatted.pop_back();
        text += formatted;
    }
    va_end(again);
}

// Pads text to width, with a space on either side, so a cell takes width + 2 characters. Longer
// text is cut and ends in "~": "ABCDEF" at width 4 becomes "ABC~". The width must be at least 1.
std::string cell(const std::string &text, size_t width) {
    std::string shown = text.size() > width ? text.substr(0, width - 1) + "~" : text;
    return " " + shown + std::string(width - shown.size(), ' ') + " ";
}

void printButtonGrid(std::string &out, const std::vector<ButtonInfo> &buttons) {
    // The sets sort the coordinates and drop repeats, so the grid shows order and not distance: x
    // values 0, 10 and 90 give three adjacent columns.
    std::set<int> xs, ys;
    for (const ButtonInfo &button : buttons) {
        xs.insert(button.x);
        ys.insert(button.y);
    }
    size_t width = 4;
    // The 2 is for the brackets drawn around an icon. As the width covers the longest text of any
    // button, cell cuts nothing here.
    for (const ButtonInfo &button : buttons)
        width = std::max({width, button.id.size(), button.icon.size() + 2, button.label.size()});
    // With a width of 5 each column gets 7 dashes, the same as a cell with its two spaces.
    std::string rule = "  +";
    for (size_t i = 0; i < xs.size(); ++i) rule += std::string(width + 2, '-') + "+";
    print(out, "%s\n", rule.c_str());
    for (int y : ys) {
        // Three text rows per grid row: id, [icon], label.
        for (int row = 0; row < 3; ++row) {
            std::string line = "  |";
            for (int x : xs) {
                // A position without a button stays blank. Where two buttons share a position, the
                // first in the module's order is drawn; the list that runInfo prints below the
                // grid still has both.
                auto found = std::find_if(buttons.begin(), buttons.end(),
                                          [&](const ButtonInfo &b) { return b.x == x && b.y == y; });
                std::string text;
                if (found != buttons.end())
                    text = row == 0 ? found->id : row == 1 ? "[" + found->icon + "]" : found->label;
                line += cell(text, width) + "|";
            }
            print(out, "%s\n", line.c_str());
        }
        print(out, "%s\n", rule.c_str());
    }
}

}  // namespace

// Needs a loaded module and its parsed capabilities. The summary is gathered in one string and
// written at the end.
int runInfo(const ToolContext &context) {
    const Capabilities &caps = context.capabilities;
    const KvdllApi &api = context.module->api;
    std::string out;
    print(out, "module      %s\n", context.module->path.c_str());
    const ModuleFileVersion version = moduleFileVersion(context.module->path);
    // Without a version, source is printed as the reason for that; with one, it follows the
    // version.
    if (version.version.empty()) print(out, "version     not given: %s\n", version.source.c_str());
    else print(out, "version     %s, %s\n", version.version.c_str(), version.source.c_str());
    print(out, "models     ");
    // The list ends with a null pointer; a null list prints no models.
    for (const char *const *model = api.getModelList(0); model != nullptr && *model != nullptr; ++model)
        print(out, " %s", *model);
    print(out, "\nicon        %s\n", api.getIcon(0, 0, 0) != nullptr ? "yes" : "none");
    print(out, "presets     %d to %d\n", caps.presetMin, caps.presetMax);
    print(out, "motion      pan/tilt/zoom %s, focus %s\n", caps.ptz ? "yes" : "no",
          caps.focus.empty() ? "not given" : caps.focus.c_str());
    print(out, "parameters ");
    for (const ParameterInfo &parameter : caps.parameters)
        print(out, " %s (default %s)", parameter.name.c_str(), parameter.defaultValue.c_str());
    print(out, "\nline        %s, %s (%s)\n", caps.interfaceType.c_str(), describeLine(caps.line).c_str(),
          caps.line.text.c_str());
    print(out, "timer       every %d ms (refresh, command %d)\n", caps.timerIntervalMs, KVDLL_CMD_REFRESH);
    print(out, "buttons     %zu, by position:\n", caps.buttons.size());
    printButtonGrid(out, caps.buttons);
    for (const ButtonInfo &button : caps.buttons)
        print(out, "  %-16s icon %-5s pos %3d,%-3d %s\n", button.id.c_str(), button.icon.c_str(), button.x, button.y,
              button.label.empty() ? "(no label)" : button.label.c_str());
    // A failed write or flush turns into a failing exit code.
    return writeStandardOutput(out) && flushStandardOutput() ? EXIT_DONE : EXIT_FAILED;
}
