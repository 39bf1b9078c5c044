// One upper-case hexadecimal character, as the camera reads speed steps and
// preset codes.
#pragma once

#include "wvcs850/frame_vocabulary.h"

namespace kvdll {

inline char hexDigit(int value) { return wvcs850::HEX_DIGITS[value & 0xF]; }

}  // namespace kvdll
