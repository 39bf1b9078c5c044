/*
 * Finds and opens the driver module that stands behind the checking one, and reads the refresh
 * interval out of a capability text. loadRealModule tries the paths of candidatePaths in order,
 * collects the reason for each one it passes over, and stops at the first file that opens and is
 * not the checking module itself. An empty error in the result means success.
 */
#include "forwarding/real_module.h"

#include <cstring>
#include <string>
#include <vector>

#include "kvdll.h"

#include "platform/check_platform.h"

namespace {

std::vector<std::string> candidatePaths(std::string &error) {
    const std::string given = check_platform::environmentText(MODULE_VARIABLE);
    // A path given by the variable is the sole candidate, so a mistyped one ends in an error and
    // not in another module being loaded.
    if (!given.empty()) return {given};
    const std::string own = check_platform::ownFolder();
    std::vector<std::string> paths;
    if (own.empty()) {
        error = "the checking module cannot tell its own folder; ";
    } else {
        const char separator = check_platform::PATH_SEPARATOR;
        paths.push_back(own + separator + check_platform::REAL_MODULE_FILE_NAME);
        const size_t up = own.find_last_of("/\\");
        // An own folder of /opt/kv/check also gives /opt/kv; for /check the slash is at 0 and no
        // parent is tried.
        if (up != std::string::npos && up > 0)
            paths.push_back(own.substr(0, up) + separator + check_platform::REAL_MODULE_FILE_NAME);
    }
    if (check_platform::REAL_MODULE_SEARCHED_BY_NAME) paths.emplace_back(check_platform::REAL_MODULE_FILE_NAME);
    return paths;
}

}  // namespace

RealModule loadRealModule() {
    RealModule module;
    std::string reasons;
    for (const std::string &path : candidatePaths(reasons)) {
        std::string reason;
        void *library = check_platform::openLibrary(path, reason);
        if (library == nullptr) {
            reasons += "cannot load " + path + ": " + reason + "; ";
            continue;
        }
        KvdllApi api{};
        std::vector<std::string> missing =
            bindKvdllApi(api, [&](const char *name) { return check_platform::librarySymbol(library, name); });
        // Loaded again by its own path or another name, the checking module
        // hands back its own entry points; nothing of it is called.
        if (api.init == &kvdll_init) {
            check_platform::closeLibrary(library);
            reasons += path + " is the checking module itself; ";
            continue;
        }
        module.path = path;
        module.library = library;
        // The search ends here even when entry points are missing: api then stays empty and error
        // lists their names.
        if (missing.empty()) {
            module.api = api;
            return module;
        }
        std::string names;
        for (const std::string &name : missing) names += (names.empty() ? "" : ", ") + name;
        module.error = path + " is not a driver module: it lacks " + names;
        return module;
    }
    if (reasons.size() >= 2) reasons.resize(reasons.size() - 2);
    module.error = reasons + " (set " + MODULE_VARIABLE + " to the real module's path)";
    return module;
}

int timerIntervalMs(const char *capabilities) {
    static const char OPEN[] = "<timerInterval>";
    const char *at = capabilities != nullptr ? std::strstr(capabilities, OPEN) : nullptr;
    if (at == nullptr) return 0;
    int value = 0;
    // The bound on value keeps the product inside an int. 500 is read as 5, 50, 500; 99999999
    // stops after seven digits, no closing tag follows, and the result is 0.
    for (at += sizeof OPEN - 1; *at >= '0' && *at <= '9' && value < 3600000; ++at) value = value * 10 + (*at - '0');
    return std::strncmp(at, "</timerInterval>", 16) == 0 ? value : 0;
}
