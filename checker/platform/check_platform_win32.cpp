#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/check_platform.h"

namespace check_platform {

const char *const REAL_MODULE_FILE_NAME = "wvcs850.dll";
const char PATH_SEPARATOR = '\\';
const bool REAL_MODULE_SEARCHED_BY_NAME = false;

namespace {

std::wstring widen(const std::string &text) {
    // The length -1 makes the count include the terminating zero, which the resize below takes off
    // again: "ab" is counted as 3 and ends up with size 2. A count of 0 means the conversion
    // failed.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string narrow(const wchar_t *text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length - 1));
    return utf8;
}

HMODULE ownModule() {
    HMODULE module = nullptr;
    // Looking the module up by an address inside it finds this library rather than the host's
    // executable. The reference count is left unchanged, so there is no handle to free and
    // unloading is not held up.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

std::string systemMessage(DWORD code) {
    wchar_t *message = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::string text = message != nullptr ? narrow(message) : "error " + std::to_string(code);
    if (message != nullptr) LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

void *openLibrary(const std::string &path, std::string &error) {
    HMODULE handle = LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr) error = systemMessage(GetLastError());
    return handle;
}

void *librarySymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string ownFolder() {
    // A folder may be longer than MAX_PATH: the buffer grows up to the
    // longest path the system knows.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(ownModule(), &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    std::string utf8 = narrow(path.c_str());
    size_t separator = utf8.find_last_of("\\/");
    return separator == std::string::npos ? "." : utf8.substr(0, separator);
}

std::string environmentText(const char *name) {
    const wchar_t *value = _wgetenv(widen(name).c_str());
    return value != nullptr ? narrow(value) : "";
}

uint64_t currentThreadId() { return GetCurrentThreadId(); }

std::string utcTimeStamp() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[96];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

std::vector<std::string> logFolders() {
    std::vector<std::string> folders;
    for (DWORD size = MAX_PATH;;) {
        std::wstring working(size, L'\0');
        DWORD length = GetCurrentDirectoryW(size, &working[0]);
        if (length == 0) break;
        if (length < size) {
            working.resize(length);
            folders.push_back(narrow(working.c_str()));
            break;
        }
        size = length;
    }
    std::string local = environmentText("LOCALAPPDATA");
    if (!local.empty()) folders.push_back(local);
    wchar_t temporary[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length > 0 && length <= MAX_PATH) {
        std::string folder = narrow(temporary);
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        folders.push_back(folder);
    }
    return folders;
}

intptr_t openLogFile(const std::string &path, std::string &error) {
    HANDLE file = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = systemMessage(GetLastError());
        return NO_FILE;
    }
    return reinterpret_cast<intptr_t>(file);
}

bool writeLogFile(intptr_t file, const std::string &text, std::string &error) {
    DWORD written = 0;
    if (WriteFile(reinterpret_cast<HANDLE>(file), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size())
        return true;
    error = systemMessage(GetLastError());
    return false;
}

void closeLogFile(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

// Standard error is not written on Windows: the debugger's output is the
// watcher's channel there.
bool standardErrorIsTheUsers() { return false; }

void writeWatcherLine(const std::string &line, bool /*toStandardError*/) {
    OutputDebugStringW(widen(line + "\n").c_str());
}

namespace {
std::atomic<void (*)(bool)> unloadHandler{nullptr};
}  // namespace

void setUnloadHandler(void (*handler)(bool)) { unloadHandler.store(handler); }

}  // namespace check_platform

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) {
        // On detach, reserved is non-null when the process is ending and null when the library is
        // being freed. The exchange keeps the handler from running twice.
        if (auto handler = check_platform::unloadHandler.exchange(nullptr)) handler(reserved != nullptr);
    }
    return TRUE;
}
