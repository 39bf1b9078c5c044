// The version a module file carries, as far as the system keeps one: the
// version resource of a Windows DLL (GetFileVersionInfoW, in
// module_file_version_win32.cpp); on Linux only the name of the file that
// the path's links lead to, libNAME.so.1.0.0 (module_file_version_posix.cpp).
#pragma once

#include <string>

struct ModuleFileVersion {
    std::string version;  // "1.0.0.0" or "1.0.0"; empty when the file carries none
    std::string source;   // where the version was read, or why there is none
};

// The path is UTF-8, as the module was loaded by.
ModuleFileVersion moduleFileVersion(const std::string &path);
