/*
 * Writes straight to the descriptors, past any stdio buffer. writeWhole() blocks until the whole
 * text is taken or a write fails for good, while unreadInPipe() and streamsShareOnePipe() inspect
 * the pipes so that the queue's writer can decide whether to hold log text back.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/standard_streams.h"
#include "platform/stream_write.h"

void openClosedStandardStreams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open() takes the lowest free number, so going upwards it normally lands on fd itself;
        // dup2 covers the rest.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

StreamWrite writeWhole(StandardStream stream, const std::string &text) {
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    for (size_t done = 0; done < text.size();) {
        const ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count > 0) {
            done += static_cast<size_t>(count);
            continue;
        }
        // A write that returns 0 sets no errno, so it counts as EIO instead of being retried
        // forever.
        const int error = count < 0 ? errno : EIO;
        if (error == EINTR) continue;
        // A descriptor left non-blocking by whoever started the tool.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            struct pollfd watch = {fd, POLLOUT, 0};
            poll(&watch, 1, -1);
            continue;
        }
        StreamWrite failed;
        failed.written = false;
        // EPIPE is only seen while SIGPIPE is ignored, which stop_signal::install() arranges.
        failed.readerGone = error == EPIPE;
        failed.reason = std::strerror(error);
        return failed;
    }
    return {};
}

namespace {

int descriptorOf(StandardStream stream) { return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO; }

bool isPipe(int fd, struct stat &status) { return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode); }

}  // namespace

size_t unreadInPipe(StandardStream stream) {
    const int fd = descriptorOf(stream);
    struct stat status {};
    int unread = 0;
    // 0 lets the writer go ahead when the stream is no pipe or the count is unavailable.
    if (!isPipe(fd, status) || ioctl(fd, FIONREAD, &unread) != 0 || unread < 0) return 0;
    return static_cast<size_t>(unread);
}

bool streamsShareOnePipe() {
    struct stat output {
    }, errors{};
    // Device and inode together identify one pipe, as after 2>&1.
    return isPipe(STDOUT_FILENO, output) && isPipe(STDERR_FILENO, errors) && output.st_dev == errors.st_dev &&
           output.st_ino == errors.st_ino;
}
