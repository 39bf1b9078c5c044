// One upper-case hexadecimal character, as the camera reads speed steps and
// preset codes.
#pragma once

namespace kvdll {

inline char hexDigit(int value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace kvdll
