// The driver module as the host sees it: the eight exports, bound by name.
#pragma once

#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "kvdll.h"

struct ModuleApi {
    decltype(&kvdll_init) init = nullptr;
    decltype(&kvdll_release) release = nullptr;
    decltype(&kvdll_getModelList) getModelList = nullptr;
    decltype(&kvdll_getCapabilities) getCapabilities = nullptr;
    decltype(&kvdll_getIcon) getIcon = nullptr;
    decltype(&kvdll_execute) execute = nullptr;
    decltype(&kvdll_movePtz) movePtz = nullptr;
    decltype(&kvdll_handleEvent) handleEvent = nullptr;
};

struct DriverModule {
    std::string path;
    std::unique_ptr<DynamicLibrary> library;
    ModuleApi api;
};

// Loads the module and binds all eight exports. Null, with a message naming the
// file and what is wrong with it (not loadable, or which exports are missing).
std::unique_ptr<DriverModule> loadDriverModule(const std::string &path, std::string &error);

// The module built next to this tool: beside it in the build tree, else the
// path recorded at build time.
std::string defaultModulePath();
