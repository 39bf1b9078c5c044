#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/win32_text.h"

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string &path, std::string &error) {
    // A bare name would make the loader search the system folders; a host
    // names a file. The module's own imports are looked for beside it.
    std::string file = path.find_first_of("\\/") == std::string::npos ? ".\\" + path : path;
    HMODULE handle = LoadLibraryExW(widen(file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr) {
        error = systemMessage(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void *DynamicLibrary::symbol(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
