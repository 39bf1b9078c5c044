// A driver library loaded by path and bound by name, as a host loads one.
#pragma once

#include <string>

#include "kvdll_api.h"

struct DriverLibrary {
    void *handle = nullptr;
    KvdllApi api{};
    std::string error;  // empty once loaded and bound
};

// Loads the library at path and binds its eight entry points; the library
// stays loaded for the rest of the process.
DriverLibrary loadDriverLibrary(const char *path);
