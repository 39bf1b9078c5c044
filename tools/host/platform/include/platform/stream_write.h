// The write beneath the standard streams' queues: straight through the
// descriptor or handle, never through stdio, so that nothing buffered there
// can hold the tool's exit on a full pipe. It waits as long as the reader
// takes; only the streams' own writer threads call it. The platform parts
// are in standard_streams_posix.cpp and standard_streams_win32.cpp.
#pragma once

#include <string>

enum class StandardStream { Output, Error };

struct StreamWrite {
    bool written = true;
    bool readerGone = false;  // a closed pipe: whoever read it has simply gone
    std::string reason;       // the system's words for the failure
};

StreamWrite writeWhole(StandardStream stream, const std::string &text);
