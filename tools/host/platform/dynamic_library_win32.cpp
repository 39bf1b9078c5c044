#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/dynamic_library.h"
#include "platform/win32_text.h"

namespace {

const char NOT_A_DLL[] = "not a Windows x86-64 DLL";

uint32_t littleEndian(const unsigned char *bytes, size_t size) {
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// Why the loader refused the file as an image, told from its headers: the
// loader's own message names no file and no reason ("Bad EXE format for %1.").
std::string imageProblem(const std::wstring &file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return NOT_A_DLL;
    unsigned char header[4096] = {};
    DWORD got = 0;
    LARGE_INTEGER size{};
    bool read = ReadFile(handle, header, sizeof header, &got, nullptr) && GetFileSizeEx(handle, &size);
    CloseHandle(handle);
    if (!read) return NOT_A_DLL;
    if (got < 64 || header[0] != 'M' || header[1] != 'Z')
        return std::string(NOT_A_DLL) + ": it has no executable header";
    uint32_t pe = littleEndian(header + 0x3C, 4);
    // The COFF header (24 bytes with its signature), then the optional header.
    if (pe > got - 24 || std::memcmp(header + pe, "PE\0\0", 4) != 0)
        return std::string(NOT_A_DLL) + ": it is an MS-DOS program, or cut short";
    uint32_t machine = littleEndian(header + pe + 4, 2);
    uint32_t sections = littleEndian(header + pe + 6, 2);
    uint32_t optionalSize = littleEndian(header + pe + 20, 2);
    uint32_t characteristics = littleEndian(header + pe + 22, 2);
    if (machine == IMAGE_FILE_MACHINE_I386) return std::string(NOT_A_DLL) + ": it is a 32-bit (x86) file";
    if (machine != IMAGE_FILE_MACHINE_AMD64) return std::string(NOT_A_DLL) + ": it is made for another processor";
    if ((characteristics & IMAGE_FILE_DLL) == 0) return std::string(NOT_A_DLL) + ": it is a program";
    // Each section's place in the file, against the file's length.
    uint64_t table = pe + 24 + optionalSize;
    uint64_t end = 0;
    for (uint32_t i = 0; i < sections && table + 40 * (i + 1) <= got; ++i) {
        const unsigned char *section = header + table + 40 * i;
        end = std::max<uint64_t>(end, uint64_t{littleEndian(section + 20, 4)} + littleEndian(section + 16, 4));
    }
    if (end > static_cast<uint64_t>(size.QuadPart))
        return std::string(NOT_A_DLL) + ": the file is cut short (" + std::to_string(size.QuadPart) + " of " +
               std::to_string(end) + " bytes)";
    return std::string(NOT_A_DLL) + ": the file is damaged";
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string &path, std::string &error) {
    // A bare name would make the loader search the system folders; a host
    // names a file. The module's own imports are looked for beside it.
    std::string file = path.find_first_of("\\/") == std::string::npos ? ".\\" + path : path;
    std::wstring wide = widen(file);
    HMODULE handle = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr) {
        DWORD code = GetLastError();
        if (code == ERROR_BAD_EXE_FORMAT || code == ERROR_EXE_MACHINE_TYPE_MISMATCH) {
            error = imageProblem(wide);
            return nullptr;
        }
        error = systemMessage(code);
        // Some of the system's messages hold the file as a placeholder.
        for (size_t at; (at = error.find("%1")) != std::string::npos;) error.replace(at, 2, path);
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void *DynamicLibrary::symbol(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
