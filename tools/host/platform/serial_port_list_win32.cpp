#include <windows.h>

#include <cwctype>

#include "platform/serial_port_list.h"
#include "platform/win32_text.h"

namespace {

constexpr unsigned long HIGHEST_COM = 255;

// The number of a name "COMn", or 0 for any other name.
unsigned long comNumber(const std::wstring &name) {
    if (name.size() < 4 || _wcsnicmp(name.c_str(), L"COM", 3) != 0) return 0;
    for (size_t i = 3; i < name.size(); ++i)
        if (!std::iswdigit(name[i])) return 0;
    return std::wcstoul(name.c_str() + 3, nullptr, 10);
}

// Every DOS device name: the list QueryDosDeviceW gives with no name.
std::vector<std::wstring> dosDevices() {
    std::vector<wchar_t> buffer(16384);
    while (true) {
        DWORD length = QueryDosDeviceW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length != 0) break;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() > (1u << 24)) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::wstring> names;
    for (const wchar_t *name = buffer.data(); *name != L'\0'; name += std::wcslen(name) + 1) names.emplace_back(name);
    return names;
}

// Whether a port that the list leaves out opens by its device path. Asking
// for no access opens nothing on the line; a port another program holds
// answers "access denied", and is there all the same.
bool opensByPath(unsigned long number) {
    std::wstring path = L"\\\\.\\COM" + std::to_wstring(number);
    HANDLE handle = CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

std::vector<PortEntry> listSerialPorts() {
    std::vector<PortEntry> ports;
    std::vector<bool> listed(HIGHEST_COM + 1, false);
    for (const std::wstring &name : dosDevices()) {
        unsigned long number = comNumber(name);
        if (number == 0 || number > HIGHEST_COM) continue;
        wchar_t target[1024] = {};
        if (QueryDosDeviceW(name.c_str(), target, 1024) != 0) listed[number] = true;
    }
    for (unsigned long number = 1; number <= HIGHEST_COM; ++number) {
        std::wstring name = L"COM" + std::to_wstring(number);
        wchar_t target[1024] = {};
        if (listed[number] && QueryDosDeviceW(name.c_str(), target, 1024) != 0)
            ports.push_back({narrow(name), narrow(target)});
        else if (!listed[number] && opensByPath(number)) ports.push_back({narrow(name), ""});
    }
    return ports;
}
