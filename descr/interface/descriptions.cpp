#include "interface/descriptions.h"

namespace kvdll {

const char *const MODEL_LIST[2] = {"Panasonic WV-CS850", nullptr};

// One line, no white space between elements: hosts compare and parse it as it
// stands. The button ids are what hosts later pass to kvdll_handleEvent.
const char CAPABILITIES_TEXT[] =
    "<caps>"
    "<presetRange>1-64</presetRange>"
    "<supports ptz='1' focus='auto'/>"
    "<parameter name='address'>1</parameter>"
    "<element type='button' id='OPEN_CLOSE_MENU' icon='Menu' pos='0,0' label='Open/close menu'></element>"
    "<element type='button' id='OK' icon='OK' pos='32,32' label='OK'></element>"
    "<element type='button' id='OPEN_MENU_S' icon='Menu' pos='64,0' label='Open special menu'></element>"
    "<element type='button' id='NORTH' icon='AR1N' pos='32,0'></element>"
    "<element type='button' id='SOUTH' icon='AR1S' pos='32,64'></element>"
    "<element type='button' id='WEST' icon='AR1W' pos='0,32'></element>"
    "<element type='button' id='EAST' icon='AR1E' pos='64,32'></element>"
    "<interface><type>RS485</type><settings>9600,8N1</settings></interface>"
    "<timerInterval>500</timerInterval>"
    "</caps>";

static_assert(sizeof(CAPABILITIES_TEXT) == 760 + 1, "hosts expect the 760-character capability text");

}  // namespace kvdll
