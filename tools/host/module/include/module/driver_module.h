// The driver module as the host holds it: the library loaded by path and its
// eight entry points bound by name.
#pragma once

#include <memory>
#include <string>

#include "kvdll_api.h"
#include "platform/dynamic_library.h"

struct DriverModule {
    std::string path;
    std::unique_ptr<DynamicLibrary> library;
    KvdllApi api;
};

// Loads the module and binds all eight exports. Null, with a message naming the
// file and what is wrong with it (not loadable, or which exports are missing).
std::unique_ptr<DriverModule> loadDriverModule(const std::string &path, std::string &error);
