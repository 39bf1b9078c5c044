// What the checking module needs of the system: the real module loaded by
// path, its own folder, the environment, thread ids, wall-clock stamps,
// the debugger's or the console's output, a log file, one background
// thread and the unload hook. check_platform_posix.cpp and
// check_platform_win32.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace check_platform {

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

// The folder of the checking module itself (UTF-8), or empty.
std::string ownFolder();
// The variable's value (UTF-8), or empty when it is not set.
std::string environmentText(const char *name);

// The system's id of the calling thread; never 0.
uint64_t currentThreadId();
// The current UTC time, "2026-01-31T12:34:56.789Z".
std::string utcTimeStamp();

// One line for whoever watches the process: standard error on Linux, the
// debugger's output (OutputDebugString) on Windows.
void writeWatcherLine(const std::string &line);
// Appends the text to the file, creating it; false when it cannot.
bool appendToFile(const std::string &path, const std::string &text);

// One background thread running run(argument). waitForBackground() returns
// once run has returned; when the process is ending on Windows the thread is
// already gone and waiting is skipped.
bool startBackground(void (*run)(void *), void *argument);
void waitForBackground(bool processEnding);

// Called once when the checking module is unloaded (or the process ends);
// processEnding is true when the other threads may already be gone.
void setUnloadHandler(void (*handler)(bool processEnding));

}  // namespace check_platform
