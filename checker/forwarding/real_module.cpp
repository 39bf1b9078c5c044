/*
 * Finds, loads and binds the real driver module, and reads the refresh interval out of its
 * capability text. The path comes from the environment variable when that is set, otherwise from
 * the checking module's own folder. A failure comes back as text in the error field with the api
 * table empty, so the caller can carry on and report it.
 */
#include "forwarding/real_module.h"

#include <cstring>

#include "platform/check_platform.h"

RealModule loadRealModule() {
    RealModule module;
    module.path = check_platform::environmentText(MODULE_VARIABLE);
    const bool given = !module.path.empty();
    if (!given)
        module.path =
            check_platform::ownFolder() + check_platform::PATH_SEPARATOR + check_platform::REAL_MODULE_FILE_NAME;
    std::string reason;
    module.library = check_platform::openLibrary(module.path, reason);
    // Only the default path gets this second try: a path given by the variable is used or fails as
    // it stands.
    if (module.library == nullptr && !given && check_platform::REAL_MODULE_SEARCHED_BY_NAME) {
        std::string searchReason;
        module.library = check_platform::openLibrary(check_platform::REAL_MODULE_FILE_NAME, searchReason);
        if (module.library != nullptr) module.path = check_platform::REAL_MODULE_FILE_NAME;
        else reason += "; nor found as " + std::string(check_platform::REAL_MODULE_FILE_NAME) + ": " + searchReason;
    }
    if (module.library == nullptr) {
        module.error =
            "cannot load the real module " + module.path + ": " + reason + " (set " + MODULE_VARIABLE + " to its path)";
        return module;
    }
    std::vector<std::string> missing =
        bindKvdllApi(module.api, [&](const char *name) { return check_platform::librarySymbol(module.library, name); });
    if (!missing.empty()) {
        std::string names;
        for (const std::string &name : missing) names += (names.empty() ? "" : ", ") + name;
        module.error = module.path + " is not a driver module: it lacks " + names;
        // A partly bound table is dropped whole, so a null entry is enough to tell that the module
        // is unusable.
        module.api = KvdllApi{};
    }
    return module;
}

int timerIntervalMs(const char *capabilities) {
    static const char OPEN[] = "<timerInterval>";
    const char *at = capabilities != nullptr ? std::strstr(capabilities, OPEN) : nullptr;
    if (at == nullptr) return 0;
    int value = 0;
    // The bound is tested before each digit, so value stays below 36000000 and cannot overflow.
    // "500" gives 500; "36000000" stops after seven digits, the closing tag does not match there,
    // and the result is 0.
    for (at += sizeof OPEN - 1; *at >= '0' && *at <= '9' && value < 3600000; ++at) value = value * 10 + (*at - '0');
    return std::strncmp(at, "</timerInterval>", 16) == 0 ? value : 0;
}
