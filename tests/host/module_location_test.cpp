// Where the tool looks for its module: beside itself first, then in the
// library folder of an install, whatever folder it was started from.
#include <gtest/gtest.h>

#include "module/module_location.h"

namespace {

TEST(ModuleLocation, BesideTheProgramFirstThenTheInstalledLibraryFolder) {
    const std::string name = MODULE_FILE_NAME;
    struct Row {
        std::string folder;
        std::string beside;
        std::string installed;  // with the usual bin/ and lib/ of an install
    };
#ifdef _WIN32
    ASSERT_STREQ(INSTALLED_LIBRARY_FOLDER, "");  // the zip's one folder holds both
    const Row rows[] = {
        {"C:\\Program Files\\kv", "C:\\Program Files\\kv\\" + name, ""},
        {"\\\\server\\share\\kv", "\\\\server\\share\\kv\\" + name, ""},
        {"C:\\kv\\", "C:\\kv\\" + name, ""},
    };
#else
    const Row rows[] = {
        {"/opt/wvcs850/bin", "/opt/wvcs850/bin/" + name, "/opt/wvcs850/lib/" + name},
        {"/opt/wvcs850/bin/", "/opt/wvcs850/bin/" + name, "/opt/wvcs850/lib/" + name},
        {"/usr/local/bin", "/usr/local/bin/" + name, "/usr/local/lib/" + name},
    };
#endif
    for (const Row &row : rows) {
        SCOPED_TRACE(row.folder);
        std::vector<std::string> candidates = moduleCandidates(row.folder);
        ASSERT_FALSE(candidates.empty());
        EXPECT_EQ(candidates[0], row.beside);
        if (std::string(INSTALLED_LIBRARY_FOLDER) == "../lib") {
            ASSERT_EQ(candidates.size(), 2u);
            EXPECT_EQ(candidates[1], row.installed);
        } else if (INSTALLED_LIBRARY_FOLDER[0] == '\0') {
            EXPECT_EQ(candidates.size(), 1u);
        }
    }
    EXPECT_TRUE(moduleCandidates("").empty());
}

}  // namespace
