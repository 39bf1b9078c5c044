/*
 * Lists serial devices by matching path patterns: first the links by id with the device each leads
 * to, then the plain device names, each pattern's matches sorted by number. An adapter can
 * therefore appear under both kinds of name.
 */
#include <glob.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>

#include "platform/serial_port_list.h"

namespace {

// Device names by their number, so that ttyS10 follows ttyS9.
bool byNumber(const std::string &a, const std::string &b) {
    // For a name of digits alone the search gives npos, and adding 1 wraps to 0, which leaves an
    // empty stem.
    size_t digitsA = a.find_last_not_of("0123456789") + 1, digitsB = b.find_last_not_of("0123456789") + 1;
    std::string stemA = a.substr(0, digitsA), stemB = b.substr(0, digitsB);
    if (stemA != stemB) return stemA < stemB;
    // Fewer digits sort first, so 9 comes before 10; equal lengths compare correctly as text.
    if (a.size() - digitsA != b.size() - digitsB) return a.size() - digitsA < b.size() - digitsB;
    return a < b;
}

std::vector<std::string> matching(const char *pattern) {
    std::vector<std::string> paths;
    glob_t found{};
    if (glob(pattern, 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
    globfree(&found);
    std::sort(paths.begin(), paths.end(), byNumber);
    return paths;
}

}  // namespace

std::vector<PortEntry> listSerialPorts() {
    std::vector<PortEntry> ports;
    // The names by id stay the same whichever USB socket an adapter is in.
    for (const std::string &link : matching("/dev/serial/by-id/*")) {
        char target[PATH_MAX];
        // A link that cannot be resolved is still listed, with an empty target.
        ports.push_back({link, realpath(link.c_str(), target) != nullptr ? target : ""});
    }
    for (const char *pattern : {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"})
        for (const std::string &device : matching(pattern)) ports.push_back({device, ""});
    return ports;
}
