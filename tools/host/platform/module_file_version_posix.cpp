#include <limits.h>
#include <stdlib.h>

#include <cctype>

#include "platform/module_file_version.h"

namespace {

// The numbers after ".so." in a file name: "libwvcs850.so.1.0.0" gives
// "1.0.0"; empty unless all that follows ".so." is dot-separated digits.
std::string versionInName(const std::string &name) {
    const std::string marker = ".so.";
    size_t at = name.rfind(marker);
    if (at == std::string::npos) return {};
    std::string version = name.substr(at + marker.size());
    bool digitExpected = true;
    for (char c : version) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digitExpected = false;
        } else if (c == '.' && !digitExpected) {
            digitExpected = true;
        } else {
            return {};
        }
    }
    return digitExpected ? std::string() : version;
}

}  // namespace

// A shared library keeps no version inside but its SONAME; the version is in
// the name of the real file, which the unversioned link leads to.
ModuleFileVersion moduleFileVersion(const std::string &path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return {{}, "the file cannot be found"};
    std::string file = resolved;
    std::string name = file.substr(file.rfind('/') + 1);
    std::string version = versionInName(name);
    if (version.empty()) return {{}, "the file name " + name + " carries none"};
    return {version, "from the file name " + name};
}
