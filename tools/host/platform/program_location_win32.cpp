/*
 * Finds the running program's folder, growing the buffer until the path fits.
 */
#include <windows.h>

#include "platform/program_location.h"
#include "platform/win32_text.h"

std::string executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path cut short returns the full buffer size, so only a smaller length proves it whole;
        // otherwise 260 characters become 520, then 1040.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: a long path
    }
    size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::string() : narrow(path.substr(0, separator));
}
