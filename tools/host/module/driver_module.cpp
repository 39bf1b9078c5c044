#include "module/driver_module.h"

#include <filesystem>

namespace {

template <typename Function>
void bind(const DynamicLibrary &library, const char *name, Function &target, std::string &missing) {
    target = reinterpret_cast<Function>(library.symbol(name));
    if (target == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
}


}  // namespace

std::unique_ptr<DriverModule> loadDriverModule(const std::string &path, std::string &error) {
    auto module = std::make_unique<DriverModule>();
    module->path = path;
    std::string reason;
    module->library = DynamicLibrary::open(path, reason);
    if (!module->library) {
        error = "cannot load the module " + path + ": " + reason;
        return nullptr;
    }
    std::string missing;
    ModuleApi &api = module->api;
    bind(*module->library, "kvdll_init", api.init, missing);
    bind(*module->library, "kvdll_release", api.release, missing);
    bind(*module->library, "kvdll_getModelList", api.getModelList, missing);
    bind(*module->library, "kvdll_getCapabilities", api.getCapabilities, missing);
    bind(*module->library, "kvdll_getIcon", api.getIcon, missing);
    bind(*module->library, "kvdll_execute", api.execute, missing);
    bind(*module->library, "kvdll_movePtz", api.movePtz, missing);
    bind(*module->library, "kvdll_handleEvent", api.handleEvent, missing);
    if (!missing.empty()) {
        error = path + " is not a driver module: it lacks the export(s) " + missing;
        return nullptr;
    }
    return module;
}

std::string defaultModulePath() {
    std::string directory = executableDirectory();
    if (!directory.empty()) {
        std::error_code failed;
        auto besideTool = std::filesystem::weakly_canonical(directory + "/" KVHOST_MODULE_RELATIVE_PATH, failed);
        if (!failed && std::filesystem::is_regular_file(besideTool, failed)) return besideTool.string();
    }
    return KVHOST_MODULE_BUILD_PATH;
}
