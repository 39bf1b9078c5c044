#include "frames/frame_decoder.h"

#include <cstring>

#include "kvdll.h"

namespace {

// What the checking module (wvcs850-check) leaves in the frame copy it hands
// to send once send has returned; on the line it shows a host that kept the
// pointer and wrote it later.
constexpr char KEPT_BUFFER_PATTERN[] = "\x02HOST KEPT BUFFER\x03";

// Upper-case hexadecimal only, as the camera's frames carry it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The data characters that stand alone: each has exactly one meaning.
struct FixedData {
    const char *data;
    FrameKind kind;
    const char *meaning;
    int direction;
    const char *button;
    const char *buttonState;
};
constexpr FixedData FIXED[] = {
    {"9028100", FrameKind::MotionStop, "pan/tilt stop", 0, "", ""},
    {"9028000", FrameKind::ZoomStop, "zoom stop", 0, "", ""},
    {"9023000", FrameKind::Zoom, "zoom in", 1, "", ""},
    {"9027000", FrameKind::Zoom, "zoom out", -1, "", ""},
    {"9034000", FrameKind::Drive, "drive +", 1, "", ""},
    {"9034004", FrameKind::Drive, "drive -", -1, "", ""},
    {"9034008", FrameKind::Drive, "drive stop", 0, "", ""},
    {"9030057", FrameKind::SwitchOn, "switch on", 0, "", ""},
    {"0021940", FrameKind::Button, "button OPEN_CLOSE_MENU (open)", 0, "OPEN_CLOSE_MENU", "open"},
    {"0021941", FrameKind::Button, "button OPEN_CLOSE_MENU (close)", 0, "OPEN_CLOSE_MENU", "close"},
    {"002194C", FrameKind::Button, "button OPEN_MENU_S", 0, "OPEN_MENU_S", ""},
    {"002194A", FrameKind::Button, "button OK", 0, "OK", ""},
    {"0021942", FrameKind::Button, "button NORTH", 0, "NORTH", ""},
    {"0021944", FrameKind::Button, "button SOUTH", 0, "SOUTH", ""},
    {"0021945", FrameKind::Button, "button WEST", 0, "WEST", ""},
    {"0021943", FrameKind::Button, "button EAST", 0, "EAST", ""},
};

// The direction character by the signs of pan and tilt; '1' (both zero) is
// only ever the stop, which is fixed data above.
struct Direction {
    char character;
    int pan;
    int tilt;
};
constexpr Direction DIRECTIONS[] = {{'9', -1, 1}, {'F', -1, -1}, {'B', 1, 1},  {'D', 1, -1},
                                    {'8', -1, 0}, {'C', 1, 0},   {'E', 0, -1}, {'A', 0, 1}};

std::string axisText(const char *axis, int direction, const char *negative, const char *positive, int step) {
    return std::string(axis) + " " + (direction < 0 ? negative : positive) + " step " + std::to_string(step);
}

bool decodeFixed(const std::string &d, DecodedFrame &frame) {
    for (const FixedData &fixed : FIXED) {
        if (d != fixed.data) continue;
        frame.kind = fixed.kind;
        frame.meaning = fixed.meaning;
        frame.direction = fixed.direction;
        frame.button = fixed.button;
        frame.buttonState = fixed.buttonState;
        return true;
    }
    return false;
}

// "9028", the direction, the pan step and the tilt step; an axis at rest has
// step 0.
bool decodeMotion(const std::string &d, DecodedFrame &frame) {
    if (d.compare(0, 4, "9028") != 0) return false;
    int pan = hexValue(d[5]), tilt = hexValue(d[6]);
    if (pan < 0 || tilt < 0) return false;
    for (const Direction &direction : DIRECTIONS) {
        if (direction.character != d[4]) continue;
        if ((direction.pan == 0 && pan != 0) || (direction.tilt == 0 && tilt != 0)) return false;
        frame.kind = FrameKind::Motion;
        frame.panDirection = direction.pan;
        frame.tiltDirection = direction.tilt;
        frame.panStep = pan;
        frame.tiltStep = tilt;
        std::string panText = direction.pan != 0 ? axisText("pan", direction.pan, "left", "right", pan) : "";
        std::string tiltText = direction.tilt != 0 ? axisText("tilt", direction.tilt, "down", "up", tilt) : "";
        frame.meaning = panText + (!panText.empty() && !tiltText.empty() ? ", " : "") + tiltText;
        return true;
    }
    return false;
}

// "90300" and two hexadecimal digits: the preset (1..64) or the preset plus
// 100 (101..164).
bool decodePreset(const std::string &d, DecodedFrame &frame) {
    if (d.compare(0, 5, "90300") != 0) return false;
    int high = hexValue(d[5]), low = hexValue(d[6]);
    if (high < 0 || low < 0) return false;
    int code = high * 16 + low;
    bool plain = code >= KVDLL_PRESET_MIN && code <= KVDLL_PRESET_MAX;
    bool plus100 = code >= KVDLL_PRESET_MIN + 100 && code <= KVDLL_PRESET_MAX + 100;
    if (!plain && !plus100) return false;
    frame.kind = FrameKind::Preset;
    frame.presetPlus100 = plus100;
    frame.presetNumber = plus100 ? code - 100 : code;
    frame.meaning = "preset " + std::to_string(frame.presetNumber) + (plus100 ? " + 100" : "");
    return true;
}

// The address field is the address printed as "%.2d", cut to two
// characters: two digits, or '-' and a digit for a negative address.
bool knownAddress(const std::string &a) {
    bool second = a[1] >= '0' && a[1] <= '9';
    return second && (a[0] == '-' || (a[0] >= '0' && a[0] <= '9'));
}

DecodedFrame malformed(const std::string &reason) {
    DecodedFrame frame;
    frame.kind = FrameKind::Malformed;
    frame.meaning = "malformed frame: " + reason;
    return frame;
}

}  // namespace

DecodedFrame decodeFrame(const uint8_t *bytes, size_t length) {
    if (length != KVDLL_FRAME_SIZE)
        return malformed(std::to_string(length) + " bytes, a frame has " + std::to_string(KVDLL_FRAME_SIZE));
    if (bytes[0] != KVDLL_FRAME_STX) return malformed("does not start with STX");
    if (std::memcmp(bytes, KEPT_BUFFER_PATTERN, KVDLL_FRAME_SIZE) == 0) {
        DecodedFrame frame;
        frame.kind = FrameKind::KeptBuffer;
        frame.meaning = "the host kept the frame buffer after send returned";
        return frame;
    }
    if (bytes[KVDLL_FRAME_SIZE - 1] != KVDLL_FRAME_ETX) return malformed("does not end with ETX");
    const char *text = reinterpret_cast<const char *>(bytes);
    if (std::memcmp(text + 1, "AD", 2) != 0 || std::memcmp(text + 5, ";GC7:", 5) != 0)
        return malformed("header is not AD..;GC7:");
    for (size_t i = 1; i + 1 < KVDLL_FRAME_SIZE; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return malformed("control byte inside the frame");
    DecodedFrame frame;
    frame.address.assign(text + 3, 2);
    frame.data.assign(text + 10, 7);
    if (!knownAddress(frame.address)) {
        frame.kind = FrameKind::Unknown;
        frame.meaning = "unknown address " + frame.address + ", data " + frame.data;
        return frame;
    }
    if (!decodeFixed(frame.data, frame) && !decodeMotion(frame.data, frame) && !decodePreset(frame.data, frame)) {
        frame.kind = FrameKind::Unknown;
        frame.meaning = "unknown data " + frame.data;
    }
    frame.meaning = "camera " + frame.address + ": " + frame.meaning;
    return frame;
}
