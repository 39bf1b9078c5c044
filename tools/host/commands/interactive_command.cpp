// interactive: a person drives the cameras from the keyboard. Arrow keys pan
// and tilt at the chosen speed and the motion holds (the timer refreshes it)
// until space stops it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "commands/speed_steps.h"
#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"
#include "platform/terminal.h"
#include "session/line_session.h"

namespace {

// One level for each of the camera's sixteen speed steps.
constexpr const auto &LEVEL_SPEEDS = SPEED_STEPS;
constexpr int SPEED_LEVELS = static_cast<int>(std::size(LEVEL_SPEEDS));
constexpr int FIRST_LEVEL = 4;  // step 4, a middle pan speed
constexpr size_t SHOWN_FRAMES = 12;
constexpr size_t NUMBERED_BUTTONS = 9;  // keys 1 to 9
constexpr int KEY_WAIT_MS = 100;

int speedForLevel(int level) { return LEVEL_SPEEDS[level]; }

struct Motion {
    int pan = 0, tilt = 0, zoom = 0;
};

struct ScreenState {
    std::vector<int> addresses;
    std::vector<Motion> motions;  // what each camera was last told
    size_t camera = 0;
    int level = FIRST_LEVEL;
    bool typingPreset = false;
    std::string preset;
    std::string message;
};

int signOf(int value) { return (value > 0) - (value < 0); }

std::string clip(const std::string &text, int width) {
    return text.size() > static_cast<size_t>(width) ? text.substr(0, static_cast<size_t>(width)) : text;
}

void draw(const ToolContext &context, const ScreenState &state, const std::vector<std::string> &frames,
          const LineSession &session, int width) {
    const std::string lineName = session.lineName();
    std::string screen = "\x1b[H\x1b[2J";
    auto add = [&](const std::string &line) { screen += clip(line, width) + "\n"; };
    std::string cameras;
    for (size_t i = 0; i < state.addresses.size(); ++i)
        cameras +=
            (i == state.camera ? " [" : " ") + std::to_string(state.addresses[i]) + (i == state.camera ? "]" : "");
    add("kvhost interactive - " + (lineName.empty() ? std::string("frames shown here only") : "line " + lineName) +
        ", refresh every " + std::to_string(context.capabilities.timerIntervalMs) + " ms");
    add("camera:" + cameras + "   speed level " + std::to_string(state.level) + "/" + std::to_string(SPEED_LEVELS - 1) +
        " = " + std::to_string(speedForLevel(state.level)));
    const Motion &motion = state.motions[state.camera];
    const char *zoom = motion.zoom > 0 ? "in" : motion.zoom < 0 ? "out" : "stopped";
    add("now: pan " + std::to_string(motion.pan) + "  tilt " + std::to_string(motion.tilt) + "  zoom " + zoom);
    add(session.lineLoad());  // empty while the line carries every moving camera
    add("arrows pan/tilt   + - speed   i o zoom in/out   z zoom stop   space stop all");
    std::string buttons = "buttons:";
    for (size_t i = 0; i < context.capabilities.buttons.size() && i < NUMBERED_BUTTONS; ++i)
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

// What a key acts on.
struct Controls {
    const ToolContext &context;
    CameraSet &cameras;
    ScreenState &state;
    Motion &motion() { return state.motions[state.camera]; }
    int address() const { return state.addresses[state.camera]; }
    int speed() const { return speedForLevel(state.level); }
    KeyResult send() {
        cameras.move(address(), motion().pan, motion().tilt, motion().zoom);
        return KeyResult::Go;
    }
};

KeyResult panLeft(Controls &c, char) {
    c.motion().pan = -c.speed();
    return c.send();
}
KeyResult panRight(Controls &c, char) {
    c.motion().pan = c.speed();
    return c.send();
}
KeyResult tiltUp(Controls &c, char) {
    c.motion().tilt = c.speed();
    return c.send();
}
KeyResult tiltDown(Controls &c, char) {
    c.motion().tilt = -c.speed();
    return c.send();
}
KeyResult nextCamera(Controls &c, char) {
    c.state.camera = (c.state.camera + 1) % c.state.addresses.size();
    return KeyResult::Go;
}
KeyResult interrupt(Controls &, char) { return KeyResult::Interrupt; }
KeyResult quit(Controls &, char) { return KeyResult::Quit; }
KeyResult stopAll(Controls &c, char) {
    c.motion() = Motion();
    return c.send();
}
// A moving camera keeps its directions at the new speed.
KeyResult changeSpeed(Controls &c, char key) {
    c.state.level = std::max(0, std::min(SPEED_LEVELS - 1, c.state.level + (key == '-' ? -1 : 1)));
    Motion &motion = c.motion();
    motion.pan = signOf(motion.pan) * c.speed();
    motion.tilt = signOf(motion.tilt) * c.speed();
    return motion.pan != 0 || motion.tilt != 0 ? c.send() : KeyResult::Go;
}
KeyResult zoom(Controls &c, char key) {
    c.motion().zoom = key == 'i' ? 1 : key == 'o' ? -1 : 0;
    return c.send();
}
KeyResult typePreset(Controls &c, char) {
    c.state.typingPreset = true;
    c.state.preset.clear();
    return KeyResult::Go;
}
KeyResult pressButton(Controls &c, char key) {
    size_t index = static_cast<size_t>(key - '1');
    const std::vector<ButtonInfo> &buttons = c.context.capabilities.buttons;
    if (index < buttons.size()) c.cameras.press(c.address(), buttons[index].id);
    return KeyResult::Go;
}

struct KeyBinding {
    KeyKind kind;
    const char *characters;  // for KeyKind::Character: the characters bound
    KeyResult (*act)(Controls &, char);
};
constexpr KeyBinding KEYS[] = {
    {KeyKind::Left, "", panLeft},
    {KeyKind::Right, "", panRight},
    {KeyKind::Up, "", tiltUp},
    {KeyKind::Down, "", tiltDown},
    {KeyKind::Tab, "", nextCamera},
    {KeyKind::Character, "\x03", interrupt},  // Ctrl-C arrives as a key in raw mode
    {KeyKind::Character, "qQ\x04", quit},
    {KeyKind::Character, " ", stopAll},
    {KeyKind::Character, "+=-", changeSpeed},
    {KeyKind::Character, "ioz", zoom},
    {KeyKind::Character, "p", typePreset},
    {KeyKind::Character, "123456789", pressButton},
};

// While a preset number is typed: digits, Backspace, Enter to go there,
// Escape to give up.
void typePresetKey(Controls &c, const Key &key) {
    ScreenState &state = c.state;
    constexpr size_t PRESET_DIGITS = 3;
    if (key.kind == KeyKind::Character && key.character >= '0' && key.character <= '9' &&
        state.preset.size() < PRESET_DIGITS) {
        state.preset += key.character;
    } else if (key.kind == KeyKind::Backspace && !state.preset.empty()) {
        state.preset.pop_back();
    } else if (key.kind == KeyKind::Enter || key.kind == KeyKind::Escape) {
        state.typingPreset = false;
        if (key.kind == KeyKind::Enter && !state.preset.empty()) {
            int32_t result = c.cameras.execute(c.address(), KVDLL_CMD_PRESET, std::stoi(state.preset));
            if (result == KVDLL_BAD_PRESET)
                state.message = "preset " + state.preset + " is outside " +
                                std::to_string(c.context.capabilities.presetMin) + ".." +
                                std::to_string(c.context.capabilities.presetMax);
        }
    }
}

// Acts on one key.
KeyResult handleKey(const ToolContext &context, CameraSet &cameras, ScreenState &state, const Key &key) {
    Controls controls{context, cameras, state};
    state.message.clear();
    if (state.typingPreset) {
        typePresetKey(controls, key);
        return KeyResult::Go;
    }
    for (const KeyBinding &binding : KEYS) {
        if (binding.kind != key.kind) continue;
        bool bound = key.kind != KeyKind::Character ||
                     (key.character != 0 && std::strchr(binding.characters, key.character) != nullptr);
        if (bound) return binding.act(controls, key.character);
    }
    return KeyResult::Go;
}

}  // namespace

int runInteractive(const ToolContext &context) {
    Terminal terminal;
    std::string error;
    FrameHistory history(SHOWN_FRAMES);
    LineSession line(history);
    if (!terminal.enter(error) || !line.start(context.module->api, lineSetupFor(context), error, stderr)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    ScreenState state;
    state.addresses = line.cameras().addresses();
    state.motions.resize(state.addresses.size());
    unsigned shown = ~0u;
    bool dirty = true;
    KeyResult result = KeyResult::Go;
    while (result == KeyResult::Go && !stop_signal::requested()) {
        unsigned generation = 0;
        std::vector<std::string> frames = history.lines(generation);
        if (dirty || generation != shown) {
            draw(context, state, frames, line, terminal.columns());
            shown = generation;
        }
        Key key = terminal.read(KEY_WAIT_MS);
        dirty = key.kind != KeyKind::None;
        if (dirty) result = handleKey(context, line.cameras(), state, key);
    }
    line.finish();
    // The stops sent on the way out are shown before the screen is left.
    for (Motion &motion : state.motions) motion = Motion();
    unsigned generation = 0;
    draw(context, state, history.lines(generation), line, terminal.columns());
    writeStandardOutput("\n");
    return line.exitStatus(result == KeyResult::Interrupt ? EXIT_INTERRUPTED : EXIT_DONE);
}
