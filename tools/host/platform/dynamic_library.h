// A shared library opened at run time by path, as a host opens a driver module.
// The platform part lives in dynamic_library_posix.cpp (a Windows build would
// add one with LoadLibrary/GetProcAddress).
#pragma once

#include <memory>
#include <string>

class DynamicLibrary {
public:
    // Null, with the loader's reason in error, when the file cannot be loaded.
    static std::unique_ptr<DynamicLibrary> open(const std::string &path, std::string &error);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Null when the library does not export the name.
    void *symbol(const char *name) const;

private:
    explicit DynamicLibrary(void *handle) : handle_(handle) {}
    void *handle_;
};

// Directory of the running executable, or empty when it cannot be told.
std::string executableDirectory();
