/*
 * Opens a shared library with dlopen and binds its entry points through dlsym; a failure of either
 * step comes back as text in error.
 */
#include "driver_library.h"

#include <dlfcn.h>

DriverLibrary loadDriverLibrary(const char *path) {
    DriverLibrary library;
    library.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        const char *reason = dlerror();
        library.error = std::string("cannot load ") + path + ": " + (reason != nullptr ? reason : "unknown error");
        return library;
    }
    std::vector<std::string> missing =
        bindKvdllApi(library.api, [&](const char *name) { return dlsym(library.handle, name); });
    // Only the first missing name goes into the text.
    if (!missing.empty()) library.error = std::string(path) + " exports no " + missing.front();
    return library;
}
