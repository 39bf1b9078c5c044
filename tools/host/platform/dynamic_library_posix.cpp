#include <dlfcn.h>

#include "platform/dynamic_library.h"

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string &path, std::string &error) {
    // A bare name would make dlopen search the system paths; a host names a file.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "unknown loader error";
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void *DynamicLibrary::symbol(const char *name) const { return dlsym(handle_, name); }
