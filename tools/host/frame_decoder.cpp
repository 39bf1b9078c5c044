/*
 * Checks the fixed frame around a camera command and explains the seven data characters inside it.
 * decodeFrame refuses a wrong length, wrong end bytes, a wrong header or unprintable bytes, then
 * offers the data to one decoder after another until one accepts it. A decoder that returns false
 * has not changed the frame, so the next one starts from a fresh state. Data that none of them
 * knows still gives a frame, with kind Unknown and its address and data filled in.
 */
#include "frame_decoder.h"

#include <cstring>

#include "kvdll.h"

namespace {

constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;

// Accepts upper case only; a lower-case digit gives -1, which the callers take as not theirs.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Direction {
    char character;
    int pan;
    int tilt;
};
// Pan is -1 for left and 1 for right, tilt -1 for down and 1 for up. The '1' entry has no
// direction and serves as the stop.
constexpr Direction DIRECTIONS[] = {{'9', -1, 1}, {'F', -1, -1}, {'B', 1, 1},  {'D', 1, -1}, {'8', -1, 0},
                                    {'C', 1, 0},  {'E', 0, -1},  {'A', 0, 1},  {'1', 0, 0}};

struct Button {
    char character;
    const char *id;
    const char *state;
};
// '0' and '1' share one id and differ only in state; an empty state is left out of the meaning.
constexpr Button BUTTONS[] = {{'0', "OPEN_CLOSE_MENU", "open"}, {'1', "OPEN_CLOSE_MENU", "close"},
                              {'C', "OPEN_MENU_S", ""},         {'A', "OK", ""},
                              {'2', "NORTH", ""},               {'4', "SOUTH", ""},
                              {'5', "WEST", ""},                {'3', "EAST", ""}};

std::string axisText(const char *axis, int direction, const char *negative, const char *positive, int step) {
    return std::string(axis) + " " + (direction < 0 ? negative : positive) + " step " + std::to_string(step);
}

// After "9028" come the direction and one hex digit each for the pan and tilt steps. "9028935" has
// direction '9' and steps 3 and 5, so it reads "pan left step 3, tilt up step 5".
bool decodeMotion(const std::string &d, DecodedFrame &frame) {
    if (d.compare(0, 4, "9028") != 0) return false;
    // Has to be matched whole before the table is searched: '0' is not a direction there, so the
    // zoom stop would be turned down.
    if (d == "9028000") {
        frame.kind = FrameKind::ZoomStop;
        frame.meaning = "zoom stop";
        return true;
    }
    int pan = hexValue(d[5]), tilt = hexValue(d[6]);
    if (pan < 0 || tilt < 0) return false;
    for (const Direction &direction : DIRECTIONS) {
        if (direction.character != d[4]) continue;
        frame.panDirection = direction.pan;
        frame.tiltDirection = direction.tilt;
        frame.panStep = pan;
        frame.tiltStep = tilt;
        if (direction.pan == 0 && direction.tilt == 0) {
            // Only "9028100" is a stop; the same direction with a step other than 0 counts as
            // motion.
            frame.kind = pan == 0 && tilt == 0 ? FrameKind::MotionStop : FrameKind::Motion;
            frame.meaning = frame.kind == FrameKind::MotionStop
                                ? "pan/tilt stop"
                                : "no direction, pan step " + std::to_string(pan) + ", tilt step " + std::to_string(tilt);
            return true;
        }
        frame.kind = FrameKind::Motion;
        std::string panText = direction.pan != 0 ? axisText("pan", direction.pan, "left", "right", pan) : "";
        std::string tiltText = direction.tilt != 0 ? axisText("tilt", direction.tilt, "down", "up", tilt) : "";
        frame.meaning = panText + (!panText.empty() && !tiltText.empty() ? ", " : "") + tiltText;
        // A step on the axis that does not move is still reported, so nothing in the frame is
        // hidden: "902882A" reads "pan left step 2, tilt step 10".
        if (direction.pan == 0 && pan != 0) frame.meaning += ", pan step " + std::to_string(pan);
        if (direction.tilt == 0 && tilt != 0) frame.meaning += ", tilt step " + std::to_string(tilt);
        return true;
    }
    return false;
}

// Zoom and drive carry one character: bit 2 set is the negative direction,
// the low two bits the speed; '8' (drive only) is its stop.
bool decodeSignedCharacter(char c, bool allowStop, int &direction, int &speed) {
    // 6 is binary 110: bit 2 is set, so the direction is -1, and the low bits give speed 2. A 3
    // gives direction 1 and speed 3. The outputs are written on success only.
    int value = hexValue(c);
    if (allowStop && value == 8) {
        direction = 0;
        speed = 0;
        return true;
    }
    if (value < 0 || value > 7) return false;
    direction = (value & 4) != 0 ? -1 : 1;
    speed = value & 3;
    return true;
}

bool decodeZoom(const std::string &d, DecodedFrame &frame) {
    // The speed character sits between "902" and "000", so "9026000" is zoom out at speed 2. An
    // '8' there is refused, which leaves "9028000" to decodeMotion.
    if (d.compare(0, 3, "902") != 0 || d.compare(4, 3, "000") != 0) return false;
    if (!decodeSignedCharacter(d[3], false, frame.direction, frame.speed)) return false;
    frame.kind = FrameKind::Zoom;
    frame.meaning = std::string(frame.direction > 0 ? "zoom in" : "zoom out") + " speed " + std::to_string(frame.speed);
    return true;
}

bool decodeDrive(const std::string &d, DecodedFrame &frame) {
    if (d.compare(0, 6, "903400") != 0) return false;
    if (!decodeSignedCharacter(d[6], true, frame.direction, frame.speed)) return false;
    frame.kind = FrameKind::Drive;
    frame.meaning = frame.direction == 0  ? "drive stop"
                    : frame.direction > 0 ? "drive +"
                                          : "drive -";
    // Speed 0 is left out, so "9034000" reads "drive +" and "9034006" reads "drive - speed 2".
    if (frame.speed != 0) frame.meaning += " speed " + std::to_string(frame.speed);
    return true;
}

bool decodePresetOrSwitch(const std::string &d, DecodedFrame &frame) {
    if (d.compare(0, 5, "90300") != 0) return false;
    int high = hexValue(d[5]), low = hexValue(d[6]);
    if (high < 0 || low < 0) return false;
    int code = high * 16 + low;
    // Tested before the preset ranges, so this code stays a switch-on whatever those ranges are.
    if (d == "9030057") {
        frame.kind = FrameKind::SwitchOn;
        frame.meaning = "switch on";
        return true;
    }
    bool plain = code >= KVDLL_PRESET_MIN && code <= KVDLL_PRESET_MAX;
    // The second range is the first moved up by 100. "9030069" is 6 * 16 + 9 = 105, shown as
    // "preset 5 + 100" if 5 is a valid preset; presetCode keeps the 105.
    bool plus100 = code >= KVDLL_PRESET_MIN + 100 && code <= KVDLL_PRESET_MAX + 100;
    if (!plain && !plus100) return false;
    frame.kind = FrameKind::Preset;
    frame.presetCode = code;
    frame.presetPlus100 = plus100;
    frame.presetNumber = plus100 ? code - 100 : code;
    frame.meaning = "preset " + std::to_string(frame.presetNumber) + (plus100 ? " + 100" : "");
    return true;
}

bool decodeButton(const std::string &d, DecodedFrame &frame) {
    if (d.compare(0, 6, "002194") != 0) return false;
    for (const Button &button : BUTTONS) {
        if (button.character != d[6]) continue;
        frame.kind = FrameKind::Button;
        frame.button = button.id;
        frame.buttonState = button.state;
        frame.meaning = std::string("button ") + button.id + (*button.state != '\0' ? std::string(" (") + button.state + ")" : "");
        return true;
    }
    return false;
}

DecodedFrame malformed(const std::string &reason) {
    DecodedFrame frame;
    frame.kind = FrameKind::Malformed;
    frame.meaning = "malformed frame: " + reason;
    return frame;
}

}  // namespace

DecodedFrame decodeFrame(const uint8_t *bytes, size_t length) {
    // Must come first, since the checks and copies below use fixed positions without testing the
    // length again.
    if (length != KVDLL_FRAME_SIZE)
        return malformed(std::to_string(length) + " bytes, a frame has " + std::to_string(KVDLL_FRAME_SIZE));
    if (bytes[0] != STX) return malformed("does not start with STX");
    if (bytes[KVDLL_FRAME_SIZE - 1] != ETX) return malformed("does not end with ETX");
    const char *text = reinterpret_cast<const char *>(bytes);
    if (std::memcmp(text + 1, "AD", 2) != 0 || std::memcmp(text + 5, ";GC7:", 5) != 0)
        return malformed("header is not AD..;GC7:");
    // Skips the STX and ETX at the ends. Past this loop the address and data are printable ASCII,
    // so they can go into the meaning as they are.
    for (size_t i = 1; i + 1 < KVDLL_FRAME_SIZE; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return malformed("control byte inside the frame");
    DecodedFrame frame;
    // The address is kept as its two characters and not checked to be digits. The data starts at
    // 10, right after the header's colon.
    frame.address.assign(text + 3, 2);
    frame.data.assign(text + 10, 7);
    if (!decodeMotion(frame.data, frame) && !decodeZoom(frame.data, frame) && !decodeDrive(frame.data, frame) &&
        !decodePresetOrSwitch(frame.data, frame) && !decodeButton(frame.data, frame)) {
        frame.kind = FrameKind::Unknown;
        frame.meaning = "unknown data " + frame.data;
    }
    // Malformed frames have returned earlier, so only frames with a readable address get the
    // camera prefix.
    frame.meaning = "camera " + frame.address + ": " + frame.meaning;
    return frame;
}
