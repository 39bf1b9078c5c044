// Where the running executable lies: /proc/self/exe in
// program_location_posix.cpp, GetModuleFileNameW in program_location_win32.cpp.
#pragma once

#include <string>

// The executable's folder as UTF-8, or empty when it cannot be told.
std::string executableDirectory();
