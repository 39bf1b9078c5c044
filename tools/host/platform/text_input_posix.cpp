/*
 * Reads a descriptor line by line, polling it together with the stop descriptor so that a stop
 * request ends an unlimited wait. Whole lines already buffered are handed out before any further
 * wait.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text_input.h"
#include "platform/stop_signal.h"

bool LineReader::next(std::string &line) {
    while (true) {
        size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return true;
        }
        if (ended_) {
            if (buffer_.empty()) return false;
            line.swap(buffer_);
            buffer_.clear();
            return true;
        }
        struct pollfd watch[2] = {{fd_, POLLIN, 0}, {stop_signal::descriptor(), POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Must come before the read, which could block when only the stop descriptor woke the
        // poll.
        if (stop_signal::requested()) return false;
        char chunk[4096];
        ssize_t count = read(fd_, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count < 0) error_ = std::strerror(errno);
        // Zero means end of file; after it, or an error, the buffered rest is still returned as a
        // last line.
        if (count <= 0) ended_ = true;
        else buffer_.append(chunk, static_cast<size_t>(count));
    }
}
