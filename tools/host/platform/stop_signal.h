// The tool's one stop request: set by Ctrl-C (SIGINT), SIGTERM or SIGHUP, or
// by the tool itself. Waits end early when it is set. The platform part is
// stop_signal_posix.cpp (a self-pipe that the signal handler writes to).
#pragma once

#include <chrono>

namespace stop_signal {

void install();
// The tool's own stop: a failed line or standard output ends the run.
void request();
bool requested();
// True when a signal asked for the stop.
bool interrupted();

// Sleeps until the deadline; true when stopped first.
bool waitUntil(std::chrono::steady_clock::time_point deadline);
bool waitFor(int milliseconds);

// A descriptor that becomes readable once stop is requested (for poll).
int descriptor();

}  // namespace stop_signal
