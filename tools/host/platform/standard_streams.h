// The tool's standard streams. Standard output is where frames and notes are
// shown; a write to it that fails (a closed pipe, a full disk) ends the run
// like a failed line. The platform parts are standard_streams_posix.cpp and
// standard_streams_win32.cpp.
#pragma once

#include <string>

// A closed standard descriptor is opened on the null device, so that no
// descriptor the tool opens later (a pipe, the line) takes its place: closed
// standard input then reads as empty, closed standard output discards.
void openClosedStandardStreams();

// Writes and flushes. False once a write has failed: the first failure is
// reported on standard error (quietly for a closed pipe, whose reader has
// simply gone) and stops the tool.
bool writeStandardOutput(const std::string &text);
bool standardOutputFailed();

// A message for the user on standard error (the text carries its own
// newline). Never fails the run: a message nobody can read is lost.
void writeStandardError(const std::string &text);

// Whether a write that failed with this errno value (and the system's own
// error) means that the reader has gone: a closed pipe.
bool readerHasGone(int error);
