// The write beneath the standard streams' queues: straight through the
// descriptor or handle, never through stdio, so that nothing buffered there
// can hold the tool's exit on a full pipe. It waits as long as the reader
// takes; only the streams' own writer threads call it. The platform parts
// are in standard_streams_posix.cpp and standard_streams_win32.cpp.
#pragma once

#include <cstddef>
#include <string>

enum class StandardStream { Output, Error };

struct StreamWrite {
    bool written = true;
    bool readerGone = false;  // a closed pipe: whoever read it has simply gone
    std::string reason;       // the system's words for the failure
};

StreamWrite writeWhole(StandardStream stream, const std::string &text);
// What the stream's pipe holds that its reader has not read yet; 0 for a
// stream that is no pipe, or where the system cannot tell.
size_t unreadInPipe(StandardStream stream);
// True when standard output and error are one pipe (`2>&1 | reader`).
bool streamsShareOnePipe();
