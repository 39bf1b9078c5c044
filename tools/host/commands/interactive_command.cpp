// interactive: a person drives the cameras from the keyboard. Arrow keys pan
// and tilt at the chosen speed and the motion holds (the timer refreshes it)
// until space stops it.
//
// One thread, the one that runs this, reads the keys, calls the cameras and
// draws; it waits only for keys (a bounded wait), for the line to take the
// stops before a suspend (bounded too) and for the orderly end. The timer
// and the line's writer go on meanwhile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <numeric>

#include "commands/help_rows.h"
#include "commands/speed_steps.h"
#include "commands/subcommands.h"
#include "commands/suspend_watch.h"
#include "common/exit_codes.h"
#include "common/text_list.h"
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

bool moving(const Motion &motion) { return motion.pan != 0 || motion.tilt != 0 || motion.zoom != 0; }

// The screen's message line: what the last key could not do, or what was
// done for it.
void showMessage(ScreenState &state, std::string text) { state.message = std::move(text); }

// An action the line has no room for is refused, not queued behind the ones
// still waiting.
std::string lineBusyMessage(int address) {
    return "line busy: camera " + std::to_string(address) + " still has commands waiting; press again in a moment";
}

std::string clip(const std::string &text, int width) {
    return text.size() > static_cast<size_t>(width) ? text.substr(0, static_cast<size_t>(width)) : text;
}

// A line of the screen and how much it matters: where the window has fewer
// rows than the screen has lines, the lines of the lowest ranks stay, in
// their order.
struct ScreenLine {
    int rank;
    std::string text;
};
constexpr int ESSENTIAL = 0;  // the camera's state and the stop key
constexpr int IMPORTANT = 1;  // the header, a message
constexpr int USEFUL = 2;     // the cameras and the speed, quitting
constexpr int REFERENCE = 3;  // the buttons
constexpr int FRAMES = 4;     // the frames' title, then the frames, newest first
constexpr int EMPTY = 1000;   // an empty line, kept only for the layout

// The lines that fit, each clipped to the width: the terminal would wrap a
// longer one, and a newline on the last row would scroll the header away.
std::string layOut(const std::vector<ScreenLine> &lines, int width, int rows) {
    std::vector<size_t> shown(lines.size());
    std::iota(shown.begin(), shown.end(), 0);
    std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) { return lines[a].rank < lines[b].rank; });
    if (shown.size() > static_cast<size_t>(rows)) shown.resize(static_cast<size_t>(rows));
    std::sort(shown.begin(), shown.end());
    std::string screen = "\x1b[H\x1b[2J";
    for (size_t i = 0; i < shown.size(); ++i) {
        screen += clip(lines[shown[i]].text, width);
        if (i + 1 < shown.size() || shown.size() < static_cast<size_t>(rows)) screen += "\n";
    }
    return screen;
}

void draw(const ToolContext &context, const ScreenState &state, const std::vector<std::string> &frames,
          const LineSession &session, int width, int rows) {
    const std::string lineName = session.lineName();
    std::vector<ScreenLine> lines;
    auto add = [&](int rank, std::string text) { lines.push_back({text.empty() ? EMPTY : rank, std::move(text)}); };
    std::string cameras;
    for (size_t i = 0; i < state.addresses.size(); ++i)
        cameras +=
            (i == state.camera ? " [" : " ") + std::to_string(state.addresses[i]) + (i == state.camera ? "]" : "");
    add(IMPORTANT, "kvhost interactive - " +
                       (lineName.empty() ? std::string("frames shown here only") : "line " + lineName) +
                       ", refresh every " + std::to_string(context.capabilities.timerIntervalMs) + " ms");
    add(USEFUL, "camera:" + cameras + "   speed level " + std::to_string(state.level) + "/" +
                    std::to_string(SPEED_LEVELS - 1) + " = " + std::to_string(speedForLevel(state.level)));
    const Motion &motion = state.motions[state.camera];
    const char *zoom = motion.zoom > 0 ? "in" : motion.zoom < 0 ? "out" : "stopped";
    add(ESSENTIAL,
        "now: pan " + std::to_string(motion.pan) + "  tilt " + std::to_string(motion.tilt) + "  zoom " + zoom);
    add(IMPORTANT, session.lineLoad());  // empty while the line carries every moving camera
    add(ESSENTIAL, "space stop all   arrows pan/tilt   + - speed   i o zoom in/out   z zoom stop");
    std::string buttons = "buttons:";
    for (size_t i = 0; i < context.capabilities.buttons.size() && i < NUMBERED_BUTTONS; ++i)
        buttons += " " + std::to_string(i + 1) + "=" + context.capabilities.buttons[i].id;
    add(REFERENCE, buttons);
    add(USEFUL, "q quit   Tab next camera   p NUMBER Enter preset");
    add(IMPORTANT, state.typingPreset ? "preset: " + state.preset + "_" : state.message);
    add(EMPTY, "");
    add(FRAMES, "last frames:");
    for (size_t i = 0; i < frames.size(); ++i) add(FRAMES + static_cast<int>(frames.size() - i), "  " + frames[i]);
    writeScreen(layOut(lines, width, rows));
}

enum class KeyResult { Go, Quit, Interrupt, Suspend, HangUp, Redraw };

// What a key acts on.
struct Controls {
    const ToolContext &context;
    CameraSet &cameras;
    ScreenState &state;
    Motion &motion() { return state.motions[state.camera]; }
    int address() const { return state.addresses[state.camera]; }
    int speed() const { return speedForLevel(state.level); }
    KeyResult send() {
        if (cameras.move(address(), motion().pan, motion().tilt, motion().zoom).lineDown) {
            // Nothing was sent: the camera was told nothing new.
            motion() = Motion{};
            showMessage(state, CameraSet::LINE_DOWN);
        }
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
KeyResult suspend(Controls &, char) { return KeyResult::Suspend; }
KeyResult hangUp(Controls &, char) { return KeyResult::HangUp; }
KeyResult stopAll(Controls &c, char) {
    c.state.typingPreset = false;
    for (Motion &motion : c.state.motions) motion = Motion();
    c.cameras.stopAll("stop all");
    return KeyResult::Go;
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
    if (index >= buttons.size()) return KeyResult::Go;
    const CameraCall call = c.cameras.press(c.address(), buttons[index].id);
    if (call.lineDown) showMessage(c.state, CameraSet::LINE_DOWN);
    else if (call.lineBusy) showMessage(c.state, lineBusyMessage(c.address()));
    return KeyResult::Go;
}

// In raw mode Ctrl-C, Ctrl-\ and Ctrl-Z arrive as keys.
constexpr char INTERRUPT_KEYS[] = "\x03\x1c";
constexpr char SUSPEND_KEYS[] = "\x1a";
constexpr char STOP_KEYS[] = " ";

struct KeyBinding {
    KeyKind kind;
    const char *characters;  // for KeyKind::Character: the characters bound
    KeyResult (*act)(Controls &, char);
    // For the help; a binding without a name is no key a person presses.
    const char *name;
    std::string does;
};
// Built on first use: the help texts are made of the tool's and the module's
// numbers.
const std::vector<KeyBinding> &keyBindings() {
    static const std::vector<KeyBinding> table = {
        {KeyKind::Left, "", panLeft, "Left",
         "pan left at the chosen speed; the motion holds, refreshed, until stopped"},
        {KeyKind::Right, "", panRight, "Right", "pan right, likewise"},
        {KeyKind::Up, "", tiltUp, "Up", "tilt up, likewise"},
        {KeyKind::Down, "", tiltDown, "Down", "tilt down, likewise"},
        {KeyKind::Character, STOP_KEYS, stopAll, "Space", "stop every camera, whatever else is being typed"},
        {KeyKind::Character, "+=-", changeSpeed, "+ (or =), -",
         "speed up or down over " + std::to_string(SPEED_LEVELS) +
             " levels, one for each of the camera's speed steps (it starts at step " + std::to_string(FIRST_LEVEL) +
             ", speed " + std::to_string(speedForLevel(FIRST_LEVEL)) +
             "); a moving camera keeps its directions at the new speed"},
        {KeyKind::Character, "ioz", zoom, "i, o, z", "zoom in, zoom out, stop the zoom"},
        {KeyKind::Character, "123456789", pressButton, "1 to 9",
         "press the module's buttons in its order ('kvhost info' lists them)"},
        {KeyKind::Character, "p", typePreset, "p, digits, Enter",
         "go to a preset (Backspace corrects, Escape gives up); one outside the module's range is refused"},
        {KeyKind::Tab, "", nextCamera, "Tab", "the next camera"},
        {KeyKind::Character, "qQ\x04", quit, "q, Ctrl-D", "quit, exit 0"},
        {KeyKind::Character, INTERRUPT_KEYS, interrupt, "Ctrl-C, Ctrl-\\", "quit, exit 130"},
        {KeyKind::Character, SUSPEND_KEYS, suspend, "Ctrl-Z",
         "stop the moving cameras, wait (at most " + std::to_string(SUSPEND_STOP_WAIT.count()) +
             " s) for the line to take the stops, then suspend the tool (where the terminal has job control)"},
        {KeyKind::Suspend, "", suspend, nullptr, ""},
        {KeyKind::HangUp, "", hangUp, nullptr, ""},
    };
    return table;
}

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
            CameraCall call = c.cameras.execute(c.address(), KVDLL_CMD_PRESET, std::stoi(state.preset));
            if (call.lineDown) showMessage(state, CameraSet::LINE_DOWN);
            else if (call.lineBusy) showMessage(state, lineBusyMessage(c.address()));
            else if (call.result == KVDLL_BAD_PRESET)
                showMessage(state, "preset " + state.preset + " is outside " +
                                       std::to_string(c.context.capabilities.presetMin) + ".." +
                                       std::to_string(c.context.capabilities.presetMax));
        }
    }
}

// The keys that act even while a preset number is typed.
bool actsWhileTyping(const Key &key) {
    return key.kind == KeyKind::HangUp || key.kind == KeyKind::Suspend ||
           (key.kind == KeyKind::Character && key.character != 0 &&
            (std::strchr(INTERRUPT_KEYS, key.character) || std::strchr(SUSPEND_KEYS, key.character) ||
             std::strchr(STOP_KEYS, key.character)));
}

// Acts on one key.
KeyResult handleKey(const ToolContext &context, CameraSet &cameras, ScreenState &state, const Key &key) {
    Controls controls{context, cameras, state};
    if (key.kind == KeyKind::Resize) return KeyResult::Redraw;
    showMessage(state, "");
    if (state.typingPreset && !actsWhileTyping(key)) {
        typePresetKey(controls, key);
        return KeyResult::Go;
    }
    for (const KeyBinding &binding : keyBindings()) {
        if (binding.kind != key.kind) continue;
        bool bound = key.kind != KeyKind::Character ||
                     (key.character != 0 && std::strchr(binding.characters, key.character) != nullptr);
        if (bound) return binding.act(controls, key.character);
    }
    return KeyResult::Go;
}

// Ctrl-Z: the moving cameras are stopped, and the stops put on the line,
// before the terminal is given back and the tool suspends: a suspended tool
// can neither refresh a camera nor stop it. Once continued the screen says
// what was done.
void suspendRun(Terminal &terminal, LineSession &line, ScreenState &state, const std::function<void()> &redraw) {
    std::vector<int> stopped;
    for (size_t i = 0; i < state.addresses.size(); ++i) {
        if (!moving(state.motions[i])) continue;
        state.motions[i] = Motion();
        stopped.push_back(state.addresses[i]);
    }
    if (!stopped.empty()) line.cameras().stopNow(stopped, "stop for the suspend");
    const bool onLine = line.commandsSentWithin(SUSPEND_STOP_WAIT);
    if (stop_signal::requested()) return;
    state.typingPreset = false;
    redraw();  // with the stops among the last frames
    terminal.suspend();
    if (stopped.empty()) showMessage(state, "");
    else if (onLine) showMessage(state, cameraList(stopped) + " stopped for the suspend");
    else showMessage(state, cameraList(stopped) + " told to stop for the suspend; the line had not taken the stop yet");
}

}  // namespace

int runInteractive(const ToolContext &context) {
    Terminal terminal;
    std::string error;
    FrameHistory history(SHOWN_FRAMES);
    LineSession line(history);
    if (!terminal.enter(error) ||
        !line.start(context.module->api, lineSetupFor(context), error, LineSession::Announce::OnStandardError)) {
        writeStandardError("kvhost: " + error + "\n");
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
            if (terminal.hungUp()) {
                result = KeyResult::HangUp;
                break;
            }
            draw(context, state, frames, line, terminal.columns(), terminal.rows());
            shown = generation;
        }
        Key key = terminal.read(KEY_WAIT_MS);
        dirty = key.kind != KeyKind::None;
        if (dirty) result = handleKey(context, line.cameras(), state, key);
        if (result == KeyResult::Suspend)
            suspendRun(terminal, line, state, [&] {
                draw(context, state, history.lines(generation), line, terminal.columns(), terminal.rows());
            });
        if (result == KeyResult::Suspend || result == KeyResult::Redraw) result = KeyResult::Go;
    }
    line.finish();
    // The stops sent on the way out are shown before the screen is left,
    // unless the terminal has gone.
    if (terminal.hungUp()) return line.exitStatusWithoutOutput(EXIT_INTERRUPTED);
    for (Motion &motion : state.motions) motion = Motion();
    unsigned generation = 0;
    draw(context, state, history.lines(generation), line, terminal.columns(), terminal.rows());
    writeStandardOutput("\n");
    return line.exitStatus(result == KeyResult::Interrupt ? EXIT_INTERRUPTED : EXIT_DONE);
}

std::vector<HelpRow> interactiveKeyRows() {
    std::vector<HelpRow> rows;
    for (const KeyBinding &binding : keyBindings())
        if (binding.name != nullptr) rows.push_back({binding.name, binding.does});
    return rows;
}
