// A reference camera driver, written from the camera's command language and
// not from the module: each call's exact frames and result, per instance.
// Frames are the 16 characters between STX and ETX.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzcheck {

struct ReferenceCamera {
    std::string addressField;  // "%.2d" of the address, first two characters
    int32_t lastPan = 0;       // quantized value times 100, with its sign
    int32_t lastTilt = 0;
    int32_t lastZoom = 0;
    bool menuOpen = false;
    bool refreshing = false;
    std::vector<std::string> sent;  // frames of the current call
};

inline ReferenceCamera referenceCamera(int32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", address);
    ReferenceCamera camera;
    camera.addressField.assign(text, 2);
    return camera;
}

inline void referenceSend(ReferenceCamera &camera, const std::string &data) {
    camera.sent.push_back("AD" + camera.addressField + ";GC7:" + data);
}

constexpr int32_t SPEEDS[16] = {10,   21,   47,   100,  319,  706,  1201,  1827,
                                2654, 3555, 4497, 5752, 7163, 8602, 10310, 12024};

// The nearest entry to m by distance; of two equally near, the higher.
inline int referenceNearest(int64_t m) {
    int best = 0;
    for (int i = 1; i < 16; ++i) {
        if (std::llabs(SPEEDS[i] - m) <= std::llabs(SPEEDS[best] - m)) best = i;
    }
    return best;
}

// v in hundredths: the step index, and v replaced by its quantized value.
inline int referenceQuantize(int32_t &v) {
    const int64_t m = std::llabs(int64_t{v}) / 100;
    const int index = referenceNearest(m);
    v = v > 0 ? SPEEDS[index] * 100 : (v < 0 ? -SPEEDS[index] * 100 : 0);
    return index;
}

// Times 100 in 32 bits; a product beyond the range counts as its limit.
inline int32_t referenceHundredfold(int32_t v) {
    const int64_t scaled = int64_t{v} * 100;
    if (scaled > INT32_MAX) return INT32_MAX;
    if (scaled < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

inline char hexCharacter(int value) { return "0123456789ABCDEF"[value]; }

inline char referenceDirection(int32_t pan, int32_t tilt) {
    if (pan < 0) return tilt > 0 ? '9' : (tilt < 0 ? 'F' : '8');
    if (pan > 0) return tilt > 0 ? 'B' : (tilt < 0 ? 'D' : 'C');
    return tilt < 0 ? 'E' : (tilt > 0 ? 'A' : '1');
}

inline int32_t referenceMove(ReferenceCamera &camera, int32_t pan, int32_t tilt, int32_t zoom) {
    if (camera.lastZoom != 0 && zoom == 0) referenceSend(camera, "9028000");
    if (pan != 0 || tilt != 0 || camera.lastPan != 0 || camera.lastTilt != 0) {
        if (!camera.refreshing) {
            pan = referenceHundredfold(pan);
            tilt = referenceHundredfold(tilt);
        }
        const int panIndex = referenceQuantize(pan);
        const int tiltIndex = referenceQuantize(tilt);
        referenceSend(camera, std::string("9028") + referenceDirection(pan, tilt) + hexCharacter(panIndex) +
                                  hexCharacter(tiltIndex));
    } else if (zoom != 0) {
        const char zoomCharacter = static_cast<char>((zoom < 0 ? '4' : '0') | 3);
        referenceSend(camera, std::string("902") + zoomCharacter + "000");
    }
    camera.lastPan = pan;
    camera.lastTilt = tilt;
    camera.lastZoom = zoom;
    camera.refreshing = false;
    return 0;
}

inline int32_t referencePreset(ReferenceCamera &camera, int32_t preset, int offset) {
    if (preset < 1 || preset > 64) return -2;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(preset + offset));
    referenceSend(camera, std::string("90300") + digits);
    return 0;
}

inline int32_t referenceExecute(ReferenceCamera &camera, int32_t code, int32_t argument) {
    switch (code) {
        case 19: {
            const char drive = argument == 0 ? '8' : (argument < 0 ? '4' : '0');
            referenceSend(camera, std::string("903400") + drive);
            return 0;
        }
        case 20:
        case 32:
        case 104: return 0;
        case 33: referenceSend(camera, "9030057"); return 0;
        case 102: return referencePreset(camera, argument, 0);
        case 103: return referencePreset(camera, argument, 100);
        case 256:
            if (camera.lastPan != 0 || camera.lastTilt != 0 || camera.lastZoom != 0) {
                camera.refreshing = true;
                referenceMove(camera, camera.lastPan, camera.lastTilt, camera.lastZoom);
            }
            return -1;
        default: return -1;
    }
}

// Null texts, which the module accepts, send nothing.
inline void referencePress(ReferenceCamera &camera, const char *identifier, const char *action) {
    if (identifier == nullptr || action == nullptr || std::strcmp(action, "press") != 0) return;
    struct Button {
        const char *identifier;
        char character;  // 0: the menu toggle
    };
    static const Button BUTTONS[] = {{"OPEN_CLOSE_MENU", 0}, {"OPEN_MENU_S", 'C'}, {"OK", 'A'},  {"NORTH", '2'},
                                     {"SOUTH", '4'},         {"WEST", '5'},        {"EAST", '3'}};
    for (const Button &button : BUTTONS) {
        if (std::strcmp(identifier, button.identifier) != 0) continue;
        char character = button.character;
        if (character == 0) {
            character = camera.menuOpen ? '1' : '0';
            camera.menuOpen = !camera.menuOpen;
        }
        referenceSend(camera, std::string("002194") + character);
        return;
    }
}

}  // namespace fuzzcheck
