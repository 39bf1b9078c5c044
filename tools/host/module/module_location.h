// Where the tool finds its module when no --module is given: the file beside
// the tool's own executable (a Windows folder holding kvhost.exe and the DLL,
// or the build tree), else in the library folder of an installed Linux tree
// (../lib from bin/). Nothing of the machine the tool was built on is
// compiled in.
#pragma once

#include <string>
#include <vector>

// The module's file name: wvcs850.dll, or the shared object's.
extern const char MODULE_FILE_NAME[];
// The install's library folder as seen from its program folder: "../lib",
// or empty where both are one folder (Windows).
extern const char INSTALLED_LIBRARY_FOLDER[];

// The places looked at, in order; empty when the executable's own folder
// cannot be told.
std::vector<std::string> moduleCandidates(const std::string &executableDirectory);

// The first candidate that is a file, else the first one (so that the error
// names where the module was expected); empty when there is none.
std::string defaultModulePath();
