#include "module/module_location.h"

#include <filesystem>

#include "platform/program_location.h"

const char MODULE_FILE_NAME[] = KVHOST_MODULE_FILE_NAME;

std::vector<std::string> moduleCandidates(const std::string &executableDirectory) {
    if (executableDirectory.empty()) return {};
    std::filesystem::path folder = std::filesystem::u8path(executableDirectory);
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing separator
    const std::filesystem::path places[] = {folder / MODULE_FILE_NAME, folder.parent_path() / "lib" / MODULE_FILE_NAME};
    std::vector<std::string> candidates;
    for (const auto &place : places) candidates.push_back(place.u8string());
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
