// The tool's one stop request: set by Ctrl-C or Ctrl-\ (SIGQUIT), by the
// system asking the tool to end (SIGTERM or SIGHUP; Ctrl-Break or the
// console window closing on Windows), or by the tool itself. Waits end early when it is set. The
// platform parts are stop_signal_posix.cpp (a self-pipe that the signal
// handler writes to) and stop_signal_win32.cpp (a console control handler
// that sets an event).
#pragma once

#include <chrono>

namespace stop_signal {

// What stops the tool here, for the help text ("Ctrl-C, SIGTERM or SIGHUP").
extern const char STOP_SOURCES[];

void install();
// The tool's own stop: a failed line or standard output ends the run.
void request();
bool requested();
// True when the user or the system asked for the stop.
bool interrupted();
// The time by which the run's end must have let go of the line, so that the
// last writes fit before the system ends the process: the far future unless
// the system has said it will (Windows, once the console window closes).
std::chrono::steady_clock::time_point endBy();

// Sleeps until the deadline; true when stopped first.
bool waitUntil(std::chrono::steady_clock::time_point deadline);
bool waitFor(int milliseconds);

}  // namespace stop_signal
