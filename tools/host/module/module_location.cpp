#include "module/module_location.h"

#include <filesystem>

#include "platform/program_location.h"

const char MODULE_FILE_NAME[] = KVHOST_MODULE_FILE_NAME;
const char INSTALLED_LIBRARY_FOLDER[] = KVHOST_INSTALLED_LIBRARY_FOLDER;

std::vector<std::string> moduleCandidates(const std::string &executableDirectory) {
    if (executableDirectory.empty()) return {};
    std::filesystem::path folder = std::filesystem::u8path(executableDirectory);
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing separator
    std::vector<std::string> candidates = {(folder / MODULE_FILE_NAME).u8string()};
    const std::filesystem::path installed = std::filesystem::u8path(INSTALLED_LIBRARY_FOLDER);
    if (!installed.empty()) {
        // ".." steps up by name, so that the path shown reads as the folder it is.
        std::filesystem::path place = folder;
        for (const auto &part : installed) place = part == ".." ? place.parent_path() : place / part;
        candidates.push_back((place / MODULE_FILE_NAME).u8string());
    }
    return candidates;
}

std::string defaultModulePath() {
    std::vector<std::string> candidates = moduleCandidates(executableDirectory());
    for (const std::string &candidate : candidates) {
        std::error_code failed;
        if (std::filesystem::is_regular_file(std::filesystem::u8path(candidate), failed)) return candidate;
    }
    return candidates.empty() ? std::string() : candidates.front();
}
