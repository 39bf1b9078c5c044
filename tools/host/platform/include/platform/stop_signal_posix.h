// For the POSIX files of this folder only: the stop request as a descriptor
// that poll() can watch beside its own, and a read that it cuts short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_input.h"

namespace stop_signal {

// Becomes readable once stop is requested.
int descriptor();

}  // namespace stop_signal

// Waits until the descriptor has bytes, its end, or a stop request, then
// reads. With hangUpEnds, EIO (a terminal line that hung up) is the end.
ReadStatus readUnlessStopped(int fd, uint8_t *buffer, size_t size, size_t &count, std::string &error, bool hangUpEnds);
