// interactive: a person drives the cameras from the keyboard. Arrow keys pan
// and tilt at the chosen speed and the motion holds (the timer refreshes it)
// until space stops it.
#include <cstdio>
#include <iterator>

#include "session/line_session.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"
#include "commands/subcommands.h"
#include "platform/terminal.h"

namespace {

// One level for each of the camera's sixteen speed steps: the speeds the
// module maps to steps 0 to F, so that every level moves at its own step.
constexpr int LEVEL_SPEEDS[] = {10, 21, 47, 100, 319, 706, 1201, 1827, 2654, 3555, 4497, 5752, 7163, 8602, 10310, 12024};
constexpr int SPEED_LEVELS = static_cast<int>(std::size(LEVEL_SPEEDS));

int speedForLevel(int level) { return LEVEL_SPEEDS[level]; }

struct Motion {
    int pan = 0, tilt = 0, zoom = 0;
};

struct ScreenState {
    std::vector<int> addresses;
    std::vector<Motion> motions;  // what each camera was last told
    size_t camera = 0;
    int level = 4;  // step 4, a middle pan speed
    bool typingPreset = false;
    std::string preset;
    std::string message;
};

int signOf(int value) { return (value > 0) - (value < 0); }

std::string clip(const std::string &text, int width) {
    return text.size() > static_cast<size_t>(width) ? text.substr(0, static_cast<size_t>(width)) : text;
}

void draw(const ToolContext &context, const ScreenState &state, const std::vector<std::string> &frames,
          const std::string &lineName, int width) {
    std::string screen = "\x1b[H\x1b[2J";
    auto add = [&](const std::string &line) { screen += clip(line, width) + "\n"; };
    std::string cameras;
    for (size_t i = 0; i < state.addresses.size(); ++i)
        cameras += (i == state.camera ? " [" : " ") + std::to_string(state.addresses[i]) + (i == state.camera ? "]" : "");
    add("kvhost interactive - " + (lineName.empty() ? std::string("frames shown here only") : "line " + lineName) +
        ", refresh every " + std::to_string(context.capabilities.timerIntervalMs) + " ms");
    add("camera:" + cameras + "   speed level " + std::to_string(state.level) + "/" +
        std::to_string(SPEED_LEVELS - 1) + " = " + std::to_string(speedForLevel(state.level)));
    const Motion &motion = state.motions[state.camera];
    const char *zoom = motion.zoom > 0 ? "in" : motion.zoom < 0 ? "out" : "stopped";
    add("now: pan " + std::to_string(motion.pan) + "  tilt " + std::to_string(motion.tilt) + "  zoom " + zoom);
    add("");
    add("arrows pan/tilt   + - speed   i o zoom in/out   z zoom stop   space stop all");
    std::string buttons = "buttons:";
    for (size_t i = 0; i < context.capabilities.buttons.size() && i < 9; ++i)
        buttons += " " + std::to_string(i + 1) + "=" + context.capabilities.buttons[i].id;
    add(buttons);
    add("p NUMBER Enter preset   Tab next camera   q quit");
    add(state.typingPreset ? "preset: " + state.preset + "_" : state.message);
    add("");
    add("last frames:");
    for (const std::string &frame : frames) add("  " + frame);
    writeStandardOutput(screen);
}

enum class KeyResult { Go, Quit, Interrupt };

// Acts on one key.
KeyResult handleKey(const ToolContext &context, HostSession &session, ScreenState &state, const Key &key) {
    int address = state.addresses[state.camera];
    int speed = speedForLevel(state.level);
    Motion &motion = state.motions[state.camera];
    state.message.clear();
    if (state.typingPreset) {
        if (key.kind == KeyKind::Character && key.character >= '0' && key.character <= '9' && state.preset.size() < 3) {
            state.preset += key.character;
        } else if (key.kind == KeyKind::Backspace && !state.preset.empty()) {
            state.preset.pop_back();
        } else if (key.kind == KeyKind::Enter || key.kind == KeyKind::Escape) {
            state.typingPreset = false;
            if (key.kind == KeyKind::Enter && !state.preset.empty()) {
                int32_t result = session.execute(address, KVDLL_CMD_PRESET, std::stoi(state.preset));
                if (result == KVDLL_BAD_PRESET)
                    state.message = "preset " + state.preset + " is outside " +
                                    std::to_string(context.capabilities.presetMin) + ".." +
                                    std::to_string(context.capabilities.presetMax);
            }
        }
        return KeyResult::Go;
    }
    bool moved = true;
    switch (key.kind) {
        case KeyKind::Left: motion.pan = -speed; break;
        case KeyKind::Right: motion.pan = speed; break;
        case KeyKind::Up: motion.tilt = speed; break;
        case KeyKind::Down: motion.tilt = -speed; break;
        case KeyKind::Tab: state.camera = (state.camera + 1) % state.addresses.size(); return KeyResult::Go;
        case KeyKind::Character: {
            char c = key.character;
            if (c == '\x03') return KeyResult::Interrupt;  // Ctrl-C arrives as a key in raw mode
            if (c == 'q' || c == 'Q' || c == '\x04') return KeyResult::Quit;
            if (c == ' ') {
                motion = Motion();
            } else if (c == '+' || c == '=' || c == '-') {
                state.level = std::max(0, std::min(SPEED_LEVELS - 1, state.level + (c == '-' ? -1 : 1)));
                int newSpeed = speedForLevel(state.level);
                motion.pan = signOf(motion.pan) * newSpeed;
                motion.tilt = signOf(motion.tilt) * newSpeed;
                moved = motion.pan != 0 || motion.tilt != 0;
            } else if (c == 'i' || c == 'o' || c == 'z') {
                motion.zoom = c == 'i' ? 1 : c == 'o' ? -1 : 0;
            } else if (c == 'p') {
                state.typingPreset = true;
                state.preset.clear();
                return KeyResult::Go;
            } else if (c >= '1' && c <= '9') {
                size_t index = static_cast<size_t>(c - '1');
                if (index < context.capabilities.buttons.size())
                    session.press(address, context.capabilities.buttons[index].id);
                return KeyResult::Go;
            } else {
                return KeyResult::Go;
            }
            break;
        }
        default: return KeyResult::Go;
    }
    if (moved) session.move(address, motion.pan, motion.tilt, motion.zoom);
    return KeyResult::Go;
}

}  // namespace

int runInteractive(const ToolContext &context) {
    Terminal terminal;
    std::string error;
    FrameHistory history(12);
    HostLine line(history);
    if (!terminal.enter(error) || !line.start(context, error, stderr)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return 1;
    }
    ScreenState state;
    state.addresses = line.session().addresses();
    state.motions.resize(state.addresses.size());
    unsigned shown = ~0u;
    bool dirty = true;
    KeyResult result = KeyResult::Go;
    while (result == KeyResult::Go && !stop_signal::requested()) {
        unsigned generation = 0;
        std::vector<std::string> frames = history.lines(generation);
        if (dirty || generation != shown) {
            draw(context, state, frames, line.lineName(), terminal.columns());
            shown = generation;
        }
        Key key = terminal.read(100);
        dirty = key.kind != KeyKind::None;
        if (dirty) result = handleKey(context, line.session(), state, key);
    }
    line.finish();
    // The stops sent on the way out are shown before the screen is left.
    for (Motion &motion : state.motions) motion = Motion();
    unsigned generation = 0;
    draw(context, state, history.lines(generation), line.lineName(), terminal.columns());
    writeStandardOutput("\n");
    return line.exitStatus(result == KeyResult::Interrupt ? 130 : 0);
}
