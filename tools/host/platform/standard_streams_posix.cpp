/*
 * Puts the null device behind closed standard descriptors and writes a text out in full with plain
 * write calls. writeWhole keeps its caller waiting until every byte is taken or an error ends it.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/standard_streams.h"
#include "platform/stream_write.h"

void openClosedStandardStreams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, so with 0 closed it gives 0 itself; closing that
        // would undo the repair.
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
        // A count of 0 sets no errno, so it is reported as EIO instead of a stale value.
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
        failed.readerGone = error == EPIPE;
        failed.reason = std::strerror(error);
        return failed;
    }
    return {};
}
