// A shared library opened at run time by path, as a host opens a driver
// module: dlopen/dlsym in dynamic_library_posix.cpp, LoadLibraryW and
// GetProcAddress in dynamic_library_win32.cpp.
#pragma once

#include <memory>
#include <string>

class DynamicLibrary {
public:
    // Null, with the loader's reason in error, when the file cannot be loaded.
    // The path is UTF-8.
    static std::unique_ptr<DynamicLibrary> open(const std::string &path, std::string &error);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Null when the library does not export the name.
    void *symbol(const char *name) const;

private:
    explicit DynamicLibrary(void *handle) : handle_(handle) {}
    void *handle_;  // the loader's own handle
};
