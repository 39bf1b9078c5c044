/*
 * Reads bytes from standard input or an opened file so that a stop request ends the wait. Both
 * kinds go through readUnlessStopped, which polls the input together with the stop signal's
 * descriptor.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/byte_input.h"
#include "platform/stop_signal.h"
#include "platform/stop_signal_posix.h"

struct ByteInput::Source {
    int fd;
    // False for standard input, which the destructor must leave open.
    bool owned;
};

ByteInput::ByteInput(std::unique_ptr<Source> source) : source_(std::move(source)) {}

ByteInput::~ByteInput() {
    if (source_->owned) close(source_->fd);
}

std::unique_ptr<ByteInput> ByteInput::standardInput() {
    return std::unique_ptr<ByteInput>(new ByteInput(std::make_unique<Source>(Source{STDIN_FILENO, false})));
}

std::unique_ptr<ByteInput> ByteInput::openFile(const std::string &path, std::string &error) {
    // O_NONBLOCK keeps the opening of a pipe from waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ByteInput>(new ByteInput(std::make_unique<Source>(Source{fd, true})));
}

ReadStatus readUnlessStopped(int fd, uint8_t *buffer, size_t size, size_t &count, std::string &error, bool hangUpEnds) {
    count = 0;
    while (true) {
        struct pollfd watch[2] = {{fd, POLLIN, 0}, {stop_signal::descriptor(), POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return ReadStatus::Failed;
        }
        // Asked before reading, so a stop wins even when data is waiting.
        if (stop_signal::requested()) return ReadStatus::Stopped;
        ssize_t got = ::read(fd, buffer, size);
        // Neither is a failure: the loop goes back to poll and waits again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // EIO is how a terminal line can report that its other side has gone; the caller chooses
        // whether that is an end or a failure.
        if (got < 0 && errno == EIO && hangUpEnds) return ReadStatus::End;
        if (got < 0) {
            error = std::strerror(errno);
            return ReadStatus::Failed;
        }
        if (got == 0) return ReadStatus::End;
        count = static_cast<size_t>(got);
        return ReadStatus::Data;
    }
}

ReadStatus ByteInput::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    return readUnlessStopped(source_->fd, buffer, size, count, error, false);
}
