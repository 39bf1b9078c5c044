// The tool's exit codes.
#pragma once

constexpr int EXIT_DONE = 0;
// A bad script, the module, the line or standard output failed, or a stop
// did not reach the line.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_COMMAND_LINE = 2;
// Stopped by the user or the system: 128 + SIGINT, as shells report Ctrl-C.
constexpr int EXIT_INTERRUPTED = 130;
