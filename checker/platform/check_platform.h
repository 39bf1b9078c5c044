// What the checking module needs of the system: the real module loaded by
// path, its own folder, the environment, thread ids, wall-clock stamps, the
// log file, the watcher's output (standard error, the debugger's output on
// Windows) and the unload hook. check_platform_posix.cpp and
// check_platform_win32.cpp.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace check_platform {

// The lock taken; while the process is ending (on Windows the other threads
// are gone, perhaps with the lock held) taken only when it is free, so the
// caller looks at owns_lock().
inline std::unique_lock<std::mutex> lockUnlessEnding(std::mutex &mutex, bool processEnding) {
    if (processEnding) return std::unique_lock<std::mutex>(mutex, std::try_to_lock);
    return std::unique_lock<std::mutex>(mutex);
}

// The real module's file name, looked for beside the checking module.
extern const char *const REAL_MODULE_FILE_NAME;
extern const char PATH_SEPARATOR;
// Whether the real module, when it is not beside the checking module, is
// looked for by its file name as the system's loader finds libraries (an
// installed system keeps the checking module in a folder of its own). Not on
// Windows, where a search by name also looks in folders a user can write.
extern const bool REAL_MODULE_SEARCHED_BY_NAME;

// Null, with the loader's reason, when the file cannot be loaded. UTF-8 path.
void *openLibrary(const std::string &path, std::string &error);
void *librarySymbol(void *library, const char *name);
void closeLibrary(void *library);

// The folder of the checking module itself (UTF-8), or empty.
std::string ownFolder();
// The variable's value (UTF-8), or empty when it is not set.
std::string environmentText(const char *name);

// The system's id of the calling thread; never 0, below 2^32.
uint64_t currentThreadId();
// The current UTC time, "2026-01-31T12:34:56.789Z".
std::string utcTimeStamp();

// The folders a default log may go to, most wanted first: the working
// folder, the user's state folder, the temporary folder. Those unknown are
// left out.
std::vector<std::string> logFolders();
// An open log file, appended to; NO_FILE when it cannot be opened (error
// says why).
constexpr intptr_t NO_FILE = -1;
intptr_t openLogFile(const std::string &path, std::string &error);
// Writes the text with one write, so that lines of several threads do not
// mix; false (error says why) when it is not all written.
bool writeLogFile(intptr_t file, const std::string &text, std::string &error);
void closeLogFile(intptr_t file);

// Whether standard error is the user's: not a socket, and not a terminal
// other than the controlling one (a host that closed it and opened its
// serial port in its place). Asked once, at the start.
bool standardErrorIsTheUsers();
// One line for whoever watches the process: standard error when asked and
// when writing cannot block; on Windows the debugger's output always.
void writeWatcherLine(const std::string &line, bool toStandardError);

// Called once when the checking module is unloaded (or the process ends);
// processEnding is true when the other threads may already be gone.
void setUnloadHandler(void (*handler)(bool processEnding));

}  // namespace check_platform
