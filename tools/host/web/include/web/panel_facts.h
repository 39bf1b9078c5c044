// What the panel shows: the facts of the capability text and of the line
// that shape the page, and the frames as the terminal shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PanelButton {
    std::string id;
    std::string icon;
    std::string label;  // empty when the button has none
    int x = 0;          // grid position as announced, pitch 32
    int y = 0;
};

// One command that takes a preset number, as the page offers it.
struct PresetCommand {
    int32_t code = 0;
    std::string name;
};

struct PanelFacts {
    std::vector<PanelButton> buttons;
    int presetMin = 1;
    int presetMax = 1;
    std::vector<PresetCommand> presetCommands;
    int32_t speedMin = 1;  // the slowest and fastest speed the module tells apart
    int32_t speedMax = 1;
    std::vector<int32_t> speedSteps;  // the speeds the module sends as the camera's steps 0, 1, ...
    int timerIntervalMs = 0;
    // The line as the tool paces it, for the page's load bar: the figures
    // of the tool's "line full" notice.
    struct Line {
        std::string settings;  // "9600,8N1"
        int baud = 0;
        int framesPerSecond = 0;     // camera frames the line carries a second
        int frameMicroseconds = 0;   // one camera frame on the wire
        int camerasPerInterval = 0;  // cameras the line refreshes within one timer interval
    } line;

    const PanelButton *findButton(const std::string &id) const;
    const PresetCommand *findPresetCommand(int32_t code) const;
};

// One frame as the terminal shows it, pushed live to every page.
struct FrameLine {
    std::string stamp;      // "[  12.345]"
    std::string hex;        // "02 41 44 ..."
    std::string printable;  // ".AD01;GC7:9028C40."
    std::string meaning;    // "camera 01: pan right step 4"
    std::string cause;      // "refresh", "stop on exit", or empty
};
