// Where the tool finds its module when no --module is given: the file beside
// the tool's own executable (a Windows folder holding kvhost.exe and the DLL,
// or the build tree), else in the library folder of an installed Linux tree
// (../lib from bin/). On Linux each folder is searched for the unversioned
// name and for the SONAME, libwvcs850.so.1, which is all an install of the
// runtime alone holds. Nothing of the machine the tool was built on is
// compiled in.
#pragma once

#include <string>
#include <vector>

// The module's file name: wvcs850.dll, or the shared object's link name.
extern const char MODULE_FILE_NAME[];
// The shared object's SONAME, or empty where there is none (Windows).
extern const char MODULE_SONAME[];
// The install's library folder as seen from its program folder: "../lib",
// or empty where both are one folder (Windows).
extern const char INSTALLED_LIBRARY_FOLDER[];

// The places looked at, in order; empty when the executable's own folder
// cannot be told.
std::vector<std::string> moduleCandidates(const std::string &executableDirectory);

// The first candidate that is a file. Empty when there is none, with a
// message in error that names every place looked at.
std::string defaultModulePath(std::string &error);
