/*
 * Reads and creates small files that only their owner may access. Reading refuses a file whose
 * mode gives group or others any right, and reports a missing one apart from other failures, so
 * that a caller can go on to create it. Creating never touches an existing file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/private_file.h"

namespace {

// Tested before a chunk is added, so full reads of 512 bytes can bring the text to 4608; a longer
// file comes back cut there.
constexpr size_t READ_LIMIT = 4096;

std::string octalMode(mode_t mode) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

PrivateFileRead readPrivateFile(const std::string &path, std::string &text, std::string &error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return PrivateFileRead::Missing;
        error = path + ": " + std::strerror(errno);
        return PrivateFileRead::Refused;
    }
    struct stat status {};
    // Asks about the open descriptor, not the path, so the checks hold for the very file that is
    // read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        error = path + ": not a regular file";
        return PrivateFileRead::Refused;
    }
    // Any one bit is enough: 0640 is refused, while 0600 and 0400 pass.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        error = path + " may be read by others (mode " + octalMode(status.st_mode) + "); chmod 600 " + path;
        return PrivateFileRead::Refused;
    }
    text.clear();
    char buffer[512];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": " + std::strerror(errno);
            close(fd);
            return PrivateFileRead::Refused;
        }
        if (got == 0 || text.size() > READ_LIMIT) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return PrivateFileRead::Read;
}

bool createPrivateFile(const std::string &path, const std::string &text, std::string &error) {
    // O_EXCL fails if the name exists, even as a symbolic link. The mode is given at creation, so
    // there is no moment when others could open the file.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = path + ": " + std::strerror(errno);
            close(fd);
            // A partial file left behind would make the next try fail on O_EXCL.
            unlink(path.c_str());
            return false;
        }
        written += static_cast<size_t>(put);
    }
    if (close(fd) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
