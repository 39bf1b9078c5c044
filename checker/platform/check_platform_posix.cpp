/*
 * Implements the platform functions with dlopen, POSIX calls and the C library. The background
 * thread and the unload handler are the only state kept between calls, apart from each thread's
 * cached id. The library destructor takes the registered handler and runs it, and the thread must
 * be joined before the module's code goes away.
 */
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/check_platform.h"

namespace check_platform {

const char *const REAL_MODULE_FILE_NAME = "libwvcs850.so.1";
const char PATH_SEPARATOR = '/';
const bool REAL_MODULE_SEARCHED_BY_NAME = true;

void *openLibrary(const std::string &path, std::string &error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, rather than at a later call.
    // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded
    // afterwards.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "unknown loader error";
    }
    return handle;
}

void *librarySymbol(void *library, const char *name) { return dlsym(library, name); }

std::string ownFolder() {
    Dl_info info{};
    // The address of a function in this module leads dladdr to the module's own file, not the
    // host's. "/opt/cam/check.so" gives "/opt/cam", and a bare file name gives ".".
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
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; 789123456 nanoseconds print
    // as 789.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

void writeWatcherLine(const std::string &line) {
    std::string text = line + "\n";
    // One write, so that lines of several threads do not mix.
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {}
}

bool appendToFile(const std::string &path, const std::string &text) {
    std::FILE *file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && written;
}

namespace {
// On the heap: a std::thread among the statics would be destroyed, still
// joinable, by the exit handlers that run before the unload hook.
std::thread *background = nullptr;
std::atomic<void (*)(bool)> unloadHandler{nullptr};

__attribute__((destructor)) void unloading() {
    // The exchange lets the handler run at most once. It is told false because the other threads
    // are not yet gone here, so it does the full teardown.
    if (auto handler = unloadHandler.exchange(nullptr)) handler(false);
}
}  // namespace

bool startBackground(void (*run)(void *), void *argument) {
    try {
        background = new std::thread(run, argument);
        return true;
    } catch (...) {
        return false;
    }
}

void waitForBackground(bool /*processEnding*/) {
    if (background == nullptr) return;
    // This blocks until run returns, so run must have been told to end before the call.
    background->join();
    delete background;
    background = nullptr;
}

void setUnloadHandler(void (*handler)(bool)) { unloadHandler.store(handler); }

}  // namespace check_platform
