// Where the tool looks for its module: beside itself first, then in ../lib,
// whatever folder it was started from.
#include <gtest/gtest.h>

#include "module/module_location.h"

namespace {

TEST(ModuleLocation, BesideTheProgramFirstThenTheLibFolderOfItsParent) {
    const std::string name = MODULE_FILE_NAME;
    struct Row {
        std::string folder;
        std::vector<std::string> candidates;
    };
#ifdef _WIN32
    const Row rows[] = {
        {"C:\\Program Files\\kv", {"C:\\Program Files\\kv\\" + name, "C:\\Program Files\\lib\\" + name}},
        {"\\\\server\\share\\kv", {"\\\\server\\share\\kv\\" + name, "\\\\server\\share\\lib\\" + name}},
    };
#else
    const Row rows[] = {
        {"/opt/wvcs850/bin", {"/opt/wvcs850/bin/" + name, "/opt/wvcs850/lib/" + name}},
        {"/opt/wvcs850/bin/", {"/opt/wvcs850/bin/" + name, "/opt/wvcs850/lib/" + name}},
        {"/usr/bin", {"/usr/bin/" + name, "/usr/lib/" + name}},
    };
#endif
    for (const Row &row : rows) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(moduleCandidates(row.folder), row.candidates);
    }
    EXPECT_TRUE(moduleCandidates("").empty());
}

}  // namespace
