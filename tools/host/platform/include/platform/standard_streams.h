// The tool's standard streams. Standard output is where frames and notes are
// shown; a write to it that fails (a closed pipe, a full disk) ends the run
// like a failed line.
//
// Nothing that writes here waits for the reader: each stream has a bounded
// queue and a writer thread of its own, so that a pager left on its first
// page or a paused terminal cannot hold a module call, the timer, the line's
// writer or the orderly end. When a reader falls behind, the oldest lines are
// dropped and counted, and the count is said on that stream once the reader
// has caught up. Lines of one stream keep the order in which they were
// written. The platform parts are standard_streams_posix.cpp and
// standard_streams_win32.cpp.
#pragma once

#include <chrono>
#include <string>

// A closed standard descriptor is opened on the null device, so that no
// descriptor the tool opens later (a pipe, the line) takes its place: closed
// standard input then reads as empty, closed standard output discards.
void openClosedStandardStreams();

// Queues the text and returns at once. False once a write has failed: the
// first failure is reported on standard error (quietly for a closed pipe,
// whose reader has simply gone) and stops the tool.
bool writeStandardOutput(const std::string &text);
// A whole screen for standard output: a screen still waiting to be written
// is dropped for it.
bool writeScreen(const std::string &text);
bool standardOutputFailed();
// For output that no camera waits on (a listing, a decoded file): waits
// until everything queued for standard output is written, as long as the
// reader takes. False when standard output failed or a stop request ended
// the wait.
bool flushStandardOutput();

// A message for the user on standard error (the text carries its own
// newline); queued as standard output is. Never fails the run: a message
// nobody can read is lost.
void writeStandardError(const std::string &text);

// A message that must reach the user whatever the readers do (a camera that
// may still be moving): queued on standard error ahead of everything waiting
// there, never dropped, and written before standard output's next text when
// the two streams are one pipe.
void writeStandardErrorFirst(const std::string &text);

// At the end of the run: gives what is queued on both streams up to the time
// given to be written; then what the readers lost (the lines dropped and
// those still waiting) is said on standard error ahead of anything left,
// with a second of its own, and it returns without waiting longer for a
// reader that has stalled (its writer is left to the end of the process).
void drainStandardStreams(std::chrono::milliseconds bound);
