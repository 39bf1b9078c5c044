/*
 * Reads a file's version from its version resource in three steps: ask for the size, copy the
 * resource into a buffer, look up its root block. A step that fails ends the call with an empty
 * version and the reason in source.
 */
#include <windows.h>

#include <vector>

#include "platform/module_file_version.h"
#include "platform/win32_text.h"

ModuleFileVersion moduleFileVersion(const std::string &path) {
    // A bare name is the file in the current folder, as the module was loaded;
    // GetFileVersionInfoW would search the system folders for it.
    std::string file = path.find_first_of("\\/") == std::string::npos ? ".\\" + path : path;
    std::wstring wide = widen(file);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    // Zero means failure; GetLastError must be read before any other system call can change it.
    if (size == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND)
            return {{}, "the file has no version resource"};
        return {{}, "its version resource cannot be read: " + systemMessage(error)};
    }
    std::vector<unsigned char> resource(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // fixed points into resource and is valid only as long as that buffer.
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, resource.data()) ||
        !VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return {{}, "the file's version resource holds no file version"};
    std::string version =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    return {version, "from the file's version resource"};
}
