// Where the tool looks for its module: beside itself first, then in the
// library folder of an install, whatever folder it was started from; in each
// by the SONAME before the unversioned development link.
#include <gtest/gtest.h>

#include "module/module_location.h"

namespace {

TEST(ModuleLocation, BesideTheProgramFirstThenTheInstalledLibraryFolderSonameFirst) {
    const std::string name = MODULE_FILE_NAME;
    const std::string soname = MODULE_SONAME;
    struct Row {
        std::string folder;
        std::vector<std::string> candidates;  // with the usual bin/ and lib/ of an install
    };
#ifdef _WIN32
    ASSERT_STREQ(INSTALLED_LIBRARY_FOLDER, "");  // the zip's one folder holds both
    ASSERT_STREQ(MODULE_SONAME, "");
    const Row rows[] = {
        {"C:\\Program Files\\kv", {"C:\\Program Files\\kv\\" + name}},
        {"\\\\server\\share\\kv", {"\\\\server\\share\\kv\\" + name}},
        {"C:\\kv\\", {"C:\\kv\\" + name}},
    };
#else
    // lib/, or the system's lib/ARCHITECTURE, beside bin/.
    const std::string installed = INSTALLED_LIBRARY_FOLDER;
    ASSERT_EQ(installed.rfind("../lib", 0), 0u) << installed;
    const std::string lib = installed.substr(3) + "/";
    ASSERT_EQ(soname, name + ".1");  // what a runtime-only install holds
    const Row rows[] = {
        {"/opt/wvcs850/bin",
         {"/opt/wvcs850/bin/" + soname, "/opt/wvcs850/bin/" + name, "/opt/wvcs850/" + lib + soname,
          "/opt/wvcs850/" + lib + name}},
        {"/opt/wvcs850/bin/",
         {"/opt/wvcs850/bin/" + soname, "/opt/wvcs850/bin/" + name, "/opt/wvcs850/" + lib + soname,
          "/opt/wvcs850/" + lib + name}},
        {"/usr/bin", {"/usr/bin/" + soname, "/usr/bin/" + name, "/usr/" + lib + soname, "/usr/" + lib + name}},
    };
#endif
    for (const Row &row : rows) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(moduleCandidates(row.folder), row.candidates);
    }
    EXPECT_TRUE(moduleCandidates("").empty());
}

}  // namespace
