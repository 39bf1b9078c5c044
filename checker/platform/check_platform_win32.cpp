/*
 * Implements the platform functions on the Win32 API. Text is UTF-8 outside and UTF-16 at the
 * system calls, with widen() and narrow() converting between them. The background thread signals
 * an event when its work is done, and the unload path waits for that event instead of the thread
 * itself. DllMain runs the registered unload handler on detach and tells it whether the whole
 * process is ending.
 */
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

}  // namespace

void *openLibrary(const std::string &path, std::string &error) {
    // With this flag, the libraries the module depends on are looked for in its own folder instead
    // of the host executable's.
    HMODULE handle = LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr) {
        // The code is read at once, since later system calls may overwrite it.
        DWORD code = GetLastError();
        wchar_t *message = nullptr;
        // The system allocates the message buffer, so it has to go back through LocalFree. Inserts
        // are ignored because no arguments are passed for them.
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
        error = message != nullptr ? narrow(message) : "error " + std::to_string(code);
        if (message != nullptr) LocalFree(message);
        // System messages usually end in a line break, which would split the one-line error text
        // built from this reason.
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' '))
            error.pop_back();
    }
    return handle;
}

void *librarySymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string ownFolder() {
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(ownModule(), path, sizeof path / sizeof path[0]);
    // A length equal to the buffer size means the path was cut off, so it counts as a failure like
    // 0 does.
    if (length == 0 || length >= sizeof path / sizeof path[0]) return {};
    std::string utf8 = narrow(path);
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

void writeWatcherLine(const std::string &line) { OutputDebugStringW(widen(line + "\n").c_str()); }

bool appendToFile(const std::string &path, const std::string &text) {
    // Append access alone makes each write land at the end of the file, whatever others have added
    // since. The share flags let other programs read or write the log while it is open here.
    HANDLE file = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    // CloseHandle comes first so that the handle is closed even when the write failed.
    return CloseHandle(file) && ok;
}

namespace {

// Kept in a static object, since backgroundMain gets no argument of its own. A non-null finished
// also marks that a thread was started and not yet waited for.
struct Background {
    void (*run)(void *) = nullptr;
    void *argument = nullptr;
    HANDLE finished = nullptr;  // set as the thread's last act in this module
};
Background background;
std::atomic<void (*)(bool)> unloadHandler{nullptr};

// CreateThread rather than std::thread: after this function returns, no code
// of this module runs on the thread, so the module can be unloaded while the
// thread still ends inside the system (the loader lock, held while DllMain
// runs, keeps a thread from ending, and so from being joined there).
DWORD WINAPI backgroundMain(LPVOID) {
    background.run(background.argument);
    SetEvent(background.finished);
    return 0;
}

}  // namespace

bool startBackground(void (*run)(void *), void *argument) {
    background.run = run;
    background.argument = argument;
    // A manual-reset event stays set, so the wait succeeds even when the thread finished long
    // before it.
    background.finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (background.finished == nullptr) return false;
    HANDLE thread = CreateThread(nullptr, 0, backgroundMain, nullptr, 0, nullptr);
    if (thread == nullptr) {
        CloseHandle(background.finished);
        background.finished = nullptr;
        return false;
    }
    // Closing the handle does not stop the thread; its end is followed through the event.
    CloseHandle(thread);
    return true;
}

void waitForBackground(bool processEnding) {
    if (background.finished == nullptr) return;
    // The wait is limited to five seconds, so a thread that does not finish cannot block the
    // unload forever.
    if (!processEnding) WaitForSingleObject(background.finished, 5000);
    CloseHandle(background.finished);
    background.finished = nullptr;
}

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
