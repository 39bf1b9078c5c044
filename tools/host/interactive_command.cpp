// interactive: a person drives the cameras from the keyboard. Arrow keys pan
// and tilt at the chosen speed and the motion holds (the timer refreshes it)
// until space stops it.
#include <cmath>
#include <cstdio>

#include "host_line.h"
#include "stop_signal.h"
#include "subcommands.h"
#include "terminal.h"

namespace {

// Levels run from 0 to SPEED_LEVELS - 1, so 15 steps lie between the slowest and the fastest.
constexpr int SPEED_LEVELS = 16;

// Speed levels spread evenly, on a log scale, over the module's 10..12024.
int speedForLevel(int level) {
    // Each level is about 1.6 times the one below: level 0 gives 10, level 7 gives 274, level 8
    // gives 439 and level 15 gives 12024.
    return static_cast<int>(std::lround(10.0 * std::pow(12024.0 / 10.0, level / double(SPEED_LEVELS - 1))));
}

// pan and tilt are signed speeds, negative for left and down; zoom is just a direction, 1 in, -1
// out, 0 stopped.
struct Motion {
    int pan = 0, tilt = 0, zoom = 0;
};

// addresses and motions run in parallel and camera indexes both, so they must have the same size
// and hold at least one camera.
struct ScreenState {
    std::vector<int> addresses;
    std::vector<Motion> motions;  // what each camera was last told
    size_t camera = 0;
    int level = 7;
    bool typingPreset = false;
    std::string preset;
    std::string message;
};

int signOf(int value) { return (value > 0) - (value < 0); }

// Cuts by bytes, so that a long line does not wrap and push the rows below it down.
std::string clip(const std::string &text, int width) {
    return text.size() > static_cast<size_t>(width) ? text.substr(0, static_cast<size_t>(width)) : text;
}

void draw(const ToolContext &context, const ScreenState &state, const std::vector<std::string> &frames,
          const std::string &lineName, int width) {
    // Moves the cursor home and clears the screen. The whole picture is gathered in one string and
    // written in one go.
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
    // Stops at nine because the keys 1 to 9 choose the buttons.
    for (size_t i = 0; i < context.capabilities.buttons.size() && i < 9; ++i)
        buttons += " " + std::to_string(i + 1) + "=" + context.capabilities.buttons[i].id;
    add(buttons);
    add("p NUMBER Enter preset   Tab next camera   q quit");
    add(state.typingPreset ? "preset: " + state.preset + "_" : state.message);
    add("");
    add("last frames:");
    for (const std::string &frame : frames) add("  " + frame);
    std::fputs(screen.c_str(), stdout);
    std::fflush(stdout);
}

// Acts on one key; false when the person quits.
bool handleKey(const ToolContext &context, HostSession &session, ScreenState &state, const Key &key) {
    int address = state.addresses[state.camera];
    int speed = speedForLevel(state.level);
    Motion &motion = state.motions[state.camera];
    // A message stays on the screen until the next key.
    state.message.clear();
    if (state.typingPreset) {
        // While a preset is being typed every key ends up in this block, so q, space and the
        // arrows do not have their usual effect. Three digits at most keep std::stoi within range.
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
        return true;
    }
    bool moved = true;
    switch (key.kind) {
        // An arrow sets its own axis and leaves the other alone: Left and then Up moves
        // diagonally, and Right after Left reverses the pan.
        case KeyKind::Left: motion.pan = -speed; break;
        case KeyKind::Right: motion.pan = speed; break;
        case KeyKind::Up: motion.tilt = speed; break;
        case KeyKind::Down: motion.tilt = -speed; break;
        // The camera left behind keeps its entry in motions and is not told to stop.
        case KeyKind::Tab: state.camera = (state.camera + 1) % state.addresses.size(); return true;
        case KeyKind::Character: {
            char c = key.character;
            if (c == 'q' || c == 'Q' || c == '\x03' || c == '\x04') return false;
            if (c == ' ') {
                // Clears pan, tilt and zoom of the selected camera; the move call at the end
                // passes the zeros on.
                motion = Motion();
            } else if (c == '+' || c == '=' || c == '-') {
                state.level = std::max(0, std::min(SPEED_LEVELS - 1, state.level + (c == '-' ? -1 : 1)));
                int newSpeed = speedForLevel(state.level);
                // A moving axis keeps its direction and takes the new speed: pan -274 at level 7
                // becomes -439 after one +. An axis at rest stays at 0.
                motion.pan = signOf(motion.pan) * newSpeed;
                motion.tilt = signOf(motion.tilt) * newSpeed;
                // With pan and tilt at rest the new level just waits for the next arrow, and
                // nothing is sent.
                moved = motion.pan != 0 || motion.tilt != 0;
            } else if (c == 'i' || c == 'o' || c == 'z') {
                motion.zoom = c == 'i' ? 1 : c == 'o' ? -1 : 0;
            } else if (c == 'p') {
                state.typingPreset = true;
                state.preset.clear();
                return true;
            } else if (c >= '1' && c <= '9') {
                size_t index = static_cast<size_t>(c - '1');
                // A digit beyond the module's buttons is ignored.
                if (index < context.capabilities.buttons.size())
                    session.press(address, context.capabilities.buttons[index].id);
                return true;
            } else {
                return true;
            }
            break;
        }
        default: return true;
    }
    // move gets all three axes, so a change to one repeats what the camera was last told for the
    // others.
    if (moved) session.move(address, motion.pan, motion.tilt, motion.zoom);
    return true;
}

}  // namespace

// Alternates between drawing and handling one key until a quit key or a stop signal. history is
// declared before line because line keeps a reference to it and must be destroyed first.
int runInteractive(const ToolContext &context) {
    Terminal terminal;
    std::string error;
    FrameHistory history(12);
    HostLine line(history);
    // The line is opened only once the terminal is ready. A pty's name goes to standard error, as
    // standard output carries the screen.
    if (!terminal.enter(error) || !line.start(context, error, stderr)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return 1;
    }
    ScreenState state;
    state.addresses = line.session().addresses();
    state.motions.resize(state.addresses.size());
    unsigned shown = ~0u;
    bool dirty = true;
    while (!stop_signal::requested()) {
        unsigned generation = 0;
        std::vector<std::string> frames = history.lines(generation);
        // Redraws after a key, which may have changed the state, or when the history has gained a
        // line; otherwise the screen is left alone.
        if (dirty || generation != shown) {
            draw(context, state, frames, line.lineName(), terminal.columns());
            shown = generation;
        }
        Key key = terminal.read(100);
        dirty = key.kind != KeyKind::None;
        if (dirty && !handleKey(context, line.session(), state, key)) break;
    }
    // Stops the cameras and drains the line before the closing newline; the destructor's later
    // call then finds nothing left to do.
    line.finish();
    std::fputs("\n", stdout);
    return 0;
}
