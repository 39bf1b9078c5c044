/*
 * Finds the running program's folder through its /proc link, or gives empty text on failure.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/program_location.h"

std::string executableDirectory() {
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so the length it returns bounds the text.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
