// The WV-CS850's command language: the data characters its frames carry.
// The module builds frames from these words, and whatever reads frames back
// (kvhost's decoder, the checking module) reads them with the same words, so
// the language is written here once.
//
// Every frame is STX "AD" <address, 2 characters> ";GC7:" <7 data characters>
// ETX. The seven data characters are one of:
//   "9028" <direction> <pan step> <tilt step>   pan/tilt, steps as one hex digit
//   "9028100"                                   pan/tilt stop
//   "9028000"                                   zoom stop
//   "902" <zoom> "000"                          zoom in ('3') or out ('7')
//   "903400" <drive>                            command 19: '0', '4', stop '8'
//   "90300" <code, 2 upper-case hex digits>     preset, or preset + 100
//   "9030057"                                   switch on (command 33)
//   "002194" <button>                           an on-screen button
//
// Header-only and constexpr: nothing here allocates or runs at load time.
#pragma once

#include <cstddef>

namespace wvcs850 {

constexpr size_t DATA_SIZE = 7;  // the data characters of one frame

// The frame around the data: what follows STX, and what follows the address.
constexpr char FRAME_LEAD[] = "AD";
constexpr char FRAME_COMMAND[] = ";GC7:";

// Pan and tilt: the prefix, then the direction by the signs of pan and tilt,
// then the two speed steps.
constexpr char PAN_TILT_PREFIX[] = "9028";
// Indexed [sign of pan + 1][sign of tilt + 1]. '1' (neither) is only ever
// sent as part of the stop.
constexpr char PAN_TILT_DIRECTIONS[3][3] = {
    {'F', '8', '9'},  // pan negative: tilt negative, zero, positive
    {'E', '1', 'A'},  // pan zero
    {'D', 'C', 'B'},  // pan positive
};
constexpr char PAN_TILT_STOP[] = "9028100";

// Zoom: the camera's direction characters '4' (out) and '0' (in) with the
// low bits 3 set. Its stop shares the pan/tilt prefix.
constexpr char ZOOM_PREFIX[] = "902";
constexpr char ZOOM_IN = '3';
constexpr char ZOOM_OUT = '7';
constexpr char ZOOM_SUFFIX[] = "000";
constexpr char ZOOM_STOP[] = "9028000";

// The drive (command 19): direction '4' (negative) or '0' (positive) with
// speed 0 merged in, or the stop character '8'.
constexpr char DRIVE_PREFIX[] = "903400";
constexpr char DRIVE_POSITIVE = '0';
constexpr char DRIVE_NEGATIVE = '4';
constexpr char DRIVE_STOP = '8';

// Presets: the prefix and the code as two upper-case hex digits, the preset
// number (command 102) or the number plus PLUS_100_OFFSET (command 103).
constexpr char PRESET_PREFIX[] = "90300";
constexpr int PLUS_100_OFFSET = 100;

// Commands 32 and 33 are one switch; only switching on reaches the camera.
constexpr char SWITCH_ON[] = "9030057";

// Buttons: the prefix and one character per button. OPEN_CLOSE_MENU has
// two, open and close, which the module alternates.
constexpr char BUTTON_PREFIX[] = "002194";
struct ButtonWord {
    const char *id;  // the id of the capability text's button
    char character;
};
constexpr ButtonWord BUTTONS[] = {
    {"NORTH", '2'}, {"SOUTH", '4'}, {"WEST", '5'}, {"EAST", '3'}, {"OK", 'A'}, {"OPEN_MENU_S", 'C'},
};
constexpr char MENU_TOGGLE_ID[] = "OPEN_CLOSE_MENU";
constexpr char MENU_OPEN = '0';
constexpr char MENU_CLOSE = '1';

// Upper-case hex digits, as the camera reads speed steps and preset codes.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

}  // namespace wvcs850
