/*
 * Fills a buffer with the kernel's random bytes, through getrandom on Linux and /dev/urandom
 * elsewhere or when getrandom fails. Only a true result means that all count bytes are set.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_random.h"

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace {

bool fillFromDevice(uint8_t *bytes, size_t count) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        // An error or end of file leaves done short of count, which makes the result false.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return done == count;
}

}  // namespace

bool fillSystemRandom(uint8_t *bytes, size_t count) {
#if defined(__linux__)
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR) continue;
        // Starts again at the first byte, overwriting anything getrandom had delivered.
        if (got <= 0) return fillFromDevice(bytes, count);  // a kernel without getrandom
        done += static_cast<size_t>(got);
    }
    return true;
#else
    return fillFromDevice(bytes, count);
#endif
}
