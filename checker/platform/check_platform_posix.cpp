/*
 * Implements the system services of check_platform with POSIX and Linux calls: the loader, the
 * environment, thread ids, time stamps, the log file, standard error and the unload hook. Failures
 * come back as a null, an empty text, NO_FILE or false, in several cases with the system's reason
 * in error. The one state shared between calls is the unload handler, which setUnloadHandler
 * stores and the library's destructor takes out again.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/check_platform.h"

namespace check_platform {

const char *const REAL_MODULE_FILE_NAME = "libwvcs850.so.1";
const char PATH_SEPARATOR = '/';
const bool REAL_MODULE_SEARCHED_BY_NAME = true;

void *openLibrary(const std::string &path, std::string &error) {
    // RTLD_NOW makes an unresolved symbol fail here, where the reason can be reported, and not in
    // a later call. RTLD_LOCAL keeps the module's names from serving other libraries, as both
    // modules define kvdll_init.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "unknown loader error";
    }
    return handle;
}

void *librarySymbol(void *library, const char *name) { return dlsym(library, name); }

void closeLibrary(void *library) { dlclose(library); }

std::string ownFolder() {
    Dl_info info{};
    // The address of a function in this library leads the loader to the file it was loaded from. A
    // name without a slash gives the working folder, ".".
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string environmentText(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

uint64_t currentThreadId() {
    // gettid is a system call: asked once per thread.
    thread_local uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
    return id;
}

std::string utcTimeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char text[96];
    // tm counts years from 1900 and months from 0. The nanoseconds are cut, not rounded, so
    // 789654321 gives .789 and the field never reaches 1000.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

std::vector<std::string> logFolders() {
    std::vector<std::string> folders;
    char working[PATH_MAX];
    if (getcwd(working, sizeof working) != nullptr) folders.emplace_back(working);
    std::string state = environmentText("XDG_STATE_HOME");
    // An empty variable counts as unset, here and for TMPDIR below.
    if (state.empty() && !environmentText("HOME").empty()) state = environmentText("HOME") + "/.local/state";
    if (!state.empty()) folders.push_back(state);
    std::string temporary = environmentText("TMPDIR");
    folders.push_back(temporary.empty() ? "/tmp" : temporary);
    return folders;
}

intptr_t openLogFile(const std::string &path, std::string &error) {
    // O_APPEND puts each write at the current end of the file, also when several processes share
    // the log. O_CLOEXEC keeps the file from programs the host starts.
    int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (file < 0) {
        error = std::strerror(errno);
        return NO_FILE;
    }
    struct stat status {};
    if (fstat(file, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(file);
        error = "it is a folder";
        return NO_FILE;
    }
    return file;
}

bool writeLogFile(intptr_t file, const std::string &text, std::string &error) {
    ssize_t written = ::write(static_cast<int>(file), text.data(), text.size());
    // A short write is a failure and is not continued: the rest would need a second write, and
    // another thread's line could come between.
    if (written == static_cast<ssize_t>(text.size())) return true;
    error = written < 0 ? std::strerror(errno) : "only part of the line was written";
    return false;
}

void closeLogFile(intptr_t file) { ::close(static_cast<int>(file)); }

bool standardErrorIsTheUsers() {
    struct stat status {};
    // A closed standard error makes fstat fail, which also counts as not the user's.
    if (fstat(STDERR_FILENO, &status) != 0 || S_ISSOCK(status.st_mode)) return false;
    if (!isatty(STDERR_FILENO)) return true;  // a file, a pipe, /dev/null
    // A terminal: only the controlling one is the user's.
    int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    struct stat controlling {};
    bool same = fstat(terminal, &controlling) == 0 && controlling.st_rdev == status.st_rdev;
    ::close(terminal);
    return same;
}

void writeWatcherLine(const std::string &line, bool toStandardError) {
    if (!toStandardError) return;
    // A full pipe or a stopped terminal is skipped rather than waited for.
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return;
    std::string text = line + "\n";
    // The result is looked at and dropped: a lost watcher line must not disturb the host's call.
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {}
}

namespace {
std::atomic<void (*)(bool)> unloadHandler{nullptr};

__attribute__((destructor)) void unloading() {
    // Runs on dlclose or at a normal process exit. The exchange leaves null behind, so a stored
    // handler runs at most once. It is passed false because the other threads still exist at that
    // point, and waiting for a lock is possible.
    if (auto handler = unloadHandler.exchange(nullptr)) handler(false);
}
}  // namespace

void setUnloadHandler(void (*handler)(bool)) { unloadHandler.store(handler); }

}  // namespace check_platform
