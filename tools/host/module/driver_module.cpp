/*
 * Opens a module's library and binds its exports by name, giving back both together or only a
 * message.
 */
#include "module/driver_module.h"

#include "common/text_list.h"

std::unique_ptr<DriverModule> loadDriverModule(const std::string &path, std::string &error) {
    auto module = std::make_unique<DriverModule>();
    module->path = path;
    std::string reason;
    // Kept beside the bound pointers, which hold only while the library is loaded. Returning null
    // further down destroys module and so unloads it.
    module->library = DynamicLibrary::open(path, reason);
    if (!module->library) {
        error = "cannot load the module " + path + ": " + reason;
        return nullptr;
    }
    std::vector<std::string> missing =
        bindKvdllApi(module->api, [&](const char *name) { return module->library->symbol(name); });
    if (!missing.empty()) {
        error = path + " is not a driver module: it lacks the export(s) " + joinedList(missing);
        return nullptr;
    }
    return module;
}
