/*
 * Works out where the module may lie, starting from the program's own folder, and picks the first
 * place that holds a file. moduleCandidates only composes paths and never touches the disk;
 * defaultModulePath does the looking and words the failure.
 */
#include "module/module_location.h"

#include <filesystem>

#include "common/text_list.h"
#include "platform/program_location.h"

const char MODULE_FILE_NAME[] = KVHOST_MODULE_FILE_NAME;
const char MODULE_SONAME[] = KVHOST_MODULE_SONAME;
const char INSTALLED_LIBRARY_FOLDER[] = KVHOST_INSTALLED_LIBRARY_FOLDER;

namespace {

// The SONAME before the development link: a later major version's link
// would give this tool another ABI.
void addNames(std::vector<std::string> &candidates, const std::filesystem::path &folder) {
    // An empty SONAME adds nothing, so a folder gives one candidate or two.
    if (MODULE_SONAME[0] != '\0') candidates.push_back((folder / MODULE_SONAME).u8string());
    candidates.push_back((folder / MODULE_FILE_NAME).u8string());
}

}  // namespace

std::vector<std::string> moduleCandidates(const std::string &executableDirectory) {
    if (executableDirectory.empty()) return {};
    std::filesystem::path folder = std::filesystem::u8path(executableDirectory);
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing separator
    std::vector<std::string> candidates;
    addNames(candidates, folder);
    const std::filesystem::path installed = std::filesystem::u8path(INSTALLED_LIBRARY_FOLDER);
    if (!installed.empty()) {
        // ".." steps up by name, so that the path shown reads as the folder it is.
        std::filesystem::path place = folder;
        // From /opt/tool/bin the parts '..' and 'lib' lead to /opt/tool and then /opt/tool/lib.
        for (const auto &part : installed) place = part == ".." ? place.parent_path() : place / part;
        addNames(candidates, place);
    }
    return candidates;
}

std::string defaultModulePath(std::string &error) {
    std::vector<std::string> candidates = moduleCandidates(executableDirectory());
    if (candidates.empty()) {
        error = "cannot tell where this program lies to find its module; name it with --module PATH";
        return {};
    }
    for (const std::string &candidate : candidates) {
        std::error_code failed;
        // Links are followed, so a link to the shared object counts as a file. With the error code
        // argument a place that cannot be examined is passed over instead of throwing.
        if (std::filesystem::is_regular_file(std::filesystem::u8path(candidate), failed)) return candidate;
    }
    error = "no module found: looked for " + joinedList(candidates) + "; name it with --module PATH";
    return {};
}
