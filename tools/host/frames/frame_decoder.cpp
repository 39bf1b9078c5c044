#include "frames/frame_decoder.h"

#include <cstring>
#include <utility>

#include "kvdll.h"
#include "wvcs850/frame_vocabulary.h"

namespace {

// What the checking module (wvcs850-check) leaves in the frame copy it hands
// to send once send has returned; on the line it shows a host that kept the
// pointer and wrote it later.
constexpr char KEPT_BUFFER_PATTERN[] = "\x02HOST KEPT BUFFER\x03";

// Upper-case hexadecimal only, as the camera's frames carry it.
int hexValue(char c) {
    for (int value = 0; value < 16; ++value)
        if (wvcs850::HEX_DIGITS[value] == c) return value;
    return -1;
}

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// The one character after the prefix, or '\0' when the data do not begin
// with it or go on past that character.
char after(const std::string &d, const char *prefix) {
    const size_t length = std::strlen(prefix);
    return startsWith(d, prefix) && d.size() == length + 1 ? d[length] : '\0';
}

bool setFixed(DecodedFrame &frame, FrameKind kind, std::string meaning, int direction = 0) {
    frame.kind = kind;
    frame.meaning = std::move(meaning);
    frame.direction = direction;
    return true;
}

bool decodeStopsAndZoom(const std::string &d, DecodedFrame &frame) {
    using namespace wvcs850;
    if (d == PAN_TILT_STOP) return setFixed(frame, FrameKind::MotionStop, "pan/tilt stop");
    if (d == ZOOM_STOP) return setFixed(frame, FrameKind::ZoomStop, "zoom stop");
    const size_t at = std::strlen(ZOOM_PREFIX);
    if (!startsWith(d, ZOOM_PREFIX) || d.size() != at + 1 + std::strlen(ZOOM_SUFFIX) ||
        d.compare(at + 1, std::string::npos, ZOOM_SUFFIX) != 0)
        return false;
    const char zoom = d[at];
    if (zoom == ZOOM_IN) return setFixed(frame, FrameKind::Zoom, "zoom in", 1);
    if (zoom == ZOOM_OUT) return setFixed(frame, FrameKind::Zoom, "zoom out", -1);
    return false;
}

bool decodeDriveAndSwitch(const std::string &d, DecodedFrame &frame) {
    using namespace wvcs850;
    if (d == SWITCH_ON) return setFixed(frame, FrameKind::SwitchOn, "switch on");
    const char drive = after(d, DRIVE_PREFIX);
    if (drive == DRIVE_POSITIVE) return setFixed(frame, FrameKind::Drive, "drive +", 1);
    if (drive == DRIVE_NEGATIVE) return setFixed(frame, FrameKind::Drive, "drive -", -1);
    if (drive == DRIVE_STOP) return setFixed(frame, FrameKind::Drive, "drive stop", 0);
    return false;
}

bool decodeButton(const std::string &d, DecodedFrame &frame) {
    using namespace wvcs850;
    const char character = after(d, BUTTON_PREFIX);
    if (character == '\0') return false;
    if (character == MENU_OPEN || character == MENU_CLOSE) {
        frame.button = MENU_TOGGLE_ID;
        frame.buttonState = character == MENU_OPEN ? "open" : "close";
        return setFixed(frame, FrameKind::Button, "button " + frame.button + " (" + frame.buttonState + ")");
    }
    for (const ButtonWord &button : BUTTONS) {
        if (button.character != character) continue;
        frame.button = button.id;
        return setFixed(frame, FrameKind::Button, "button " + frame.button);
    }
    return false;
}

std::string axisText(const char *axis, int direction, const char *negative, const char *positive, int step) {
    return std::string(axis) + " " + (direction < 0 ? negative : positive) + " step " + std::to_string(step);
}

// The pan/tilt prefix, the direction, the pan step and the tilt step; an
// axis at rest has step 0. The direction of neither axis is only ever the
// stop, read above.
bool decodeMotion(const std::string &d, DecodedFrame &frame) {
    const size_t at = std::strlen(wvcs850::PAN_TILT_PREFIX);
    if (!startsWith(d, wvcs850::PAN_TILT_PREFIX) || d.size() != at + 3) return false;
    int pan = hexValue(d[at + 1]), tilt = hexValue(d[at + 2]);
    if (pan < 0 || tilt < 0) return false;
    for (int panSign = -1; panSign <= 1; ++panSign) {
        for (int tiltSign = -1; tiltSign <= 1; ++tiltSign) {
            if (wvcs850::PAN_TILT_DIRECTIONS[panSign + 1][tiltSign + 1] != d[at]) continue;
            if (panSign == 0 && tiltSign == 0) return false;
            if ((panSign == 0 && pan != 0) || (tiltSign == 0 && tilt != 0)) return false;
            frame.kind = FrameKind::Motion;
            frame.panDirection = panSign;
            frame.tiltDirection = tiltSign;
            frame.panStep = pan;
            frame.tiltStep = tilt;
            std::string panText = panSign != 0 ? axisText("pan", panSign, "left", "right", pan) : "";
            std::string tiltText = tiltSign != 0 ? axisText("tilt", tiltSign, "down", "up", tilt) : "";
            frame.meaning = panText + (!panText.empty() && !tiltText.empty() ? ", " : "") + tiltText;
            return true;
        }
    }
    return false;
}

// The preset prefix and two hexadecimal digits: the preset (1..64) or the
// preset plus 100 (101..164).
bool decodePreset(const std::string &d, DecodedFrame &frame) {
    const size_t at = std::strlen(wvcs850::PRESET_PREFIX);
    if (!startsWith(d, wvcs850::PRESET_PREFIX) || d.size() != at + 2) return false;
    int high = hexValue(d[at]), low = hexValue(d[at + 1]);
    if (high < 0 || low < 0) return false;
    const int offset = wvcs850::PLUS_100_OFFSET;
    int code = high * 16 + low;
    bool plain = code >= KVDLL_PRESET_MIN && code <= KVDLL_PRESET_MAX;
    bool plus100 = code >= KVDLL_PRESET_MIN + offset && code <= KVDLL_PRESET_MAX + offset;
    if (!plain && !plus100) return false;
    frame.kind = FrameKind::Preset;
    frame.presetPlus100 = plus100;
    frame.presetNumber = plus100 ? code - offset : code;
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
    if (std::memcmp(text + 1, wvcs850::FRAME_LEAD, 2) != 0 || std::memcmp(text + 5, wvcs850::FRAME_COMMAND, 5) != 0)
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
    if (!decodeStopsAndZoom(frame.data, frame) && !decodeDriveAndSwitch(frame.data, frame) &&
        !decodeButton(frame.data, frame) && !decodeMotion(frame.data, frame) && !decodePreset(frame.data, frame)) {
        frame.kind = FrameKind::Unknown;
        frame.meaning = "unknown data " + frame.data;
    }
    frame.meaning = "camera " + frame.address + ": " + frame.meaning;
    return frame;
}
