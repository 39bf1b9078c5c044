// The module file's version as info shows it: from the DLL's version resource
// on Windows, from the name of the file a link leads to on Linux; and why
// there is none when the file carries none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/module_file_version.h"
#include "platform/program_location.h"

namespace {

namespace fs = std::filesystem;

// An empty folder of the test's own, removed after it.
class ModuleFileVersionTest : public ::testing::Test {
protected:
    // The folder is named after the running test, so tests of this fixture do not share one. It is
    // cleared first because a run that was killed skips TearDown and leaves its files behind.
    void SetUp() override {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(::testing::TempDir()) / (std::string("kvhost_version_") + test->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // Leaves the folder before deleting it: some tests make it the current one, Windows
        // refuses to remove a current folder, and on Linux the next fixture's current_path() would
        // fail in a folder that is gone. The error-code forms keep the cleanup from throwing.
        fs::current_path(startFolder, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string file(const std::string &name) {
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before its path is handed out.
        std::ofstream(folder / name) << "not a library";
        return (folder / name).u8string();
    }

    // Taken while the fixture is constructed, before a test body can change the current folder.
    fs::path startFolder = fs::current_path();
    fs::path folder;
};

#ifdef _WIN32

TEST_F(ModuleFileVersionTest, TheDllsVersionResourceGivesTheProjectVersion) {
    ModuleFileVersion found = moduleFileVersion(executableDirectory() + "\\wvcs850.dll");
    // A version resource holds four numbers, so a project version 1.0.7 is expected as 1.0.7.0.
    // The macro has to be a string literal for the two to join.
    EXPECT_EQ(found.version, KVHOST_EXPECTED_VERSION ".0");
    EXPECT_EQ(found.source, "from the file's version resource");
}

TEST_F(ModuleFileVersionTest, FilesWithoutAVersionResourceSayWhy) {
    const struct {
        std::string path;
        const char *reason;
    } rows[] = {
        {executableDirectory() + "\\kvhost_unit_tests.exe", "the file has no version resource"},
        {file("plain.dll"), "the file has no version resource"},
        {(folder / "missing.dll").u8string(), "its version resource cannot be read: "},
        // Bare, as the module was loaded: the file in the current folder, not
        // the DLL beside this program that the system's search would find.
        {"wvcs850.dll", "its version resource cannot be read: "},
    };
    fs::current_path(folder);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        ModuleFileVersion found = moduleFileVersion(row.path);
        EXPECT_EQ(found.version, "");
        // A prefix test: the reasons ending in a colon are followed by more text, which is not
        // pinned here.
        EXPECT_EQ(found.source.rfind(row.reason, 0), 0u) << found.source;
    }
}

#else

TEST_F(ModuleFileVersionTest, TheVersionIsInTheNameOfTheFileTheLinksLeadTo) {
    file("libwvcs850.so.1.0.7");
    // Relative targets are resolved from the link's own folder, so the chain .so to .so.1 to
    // .so.1.0.7 holds whatever the current folder is.
    fs::create_symlink("libwvcs850.so.1.0.7", folder / "libwvcs850.so.1");
    fs::create_symlink("libwvcs850.so.1", folder / "libwvcs850.so");
    // Needed by the last source, the bare name, which is looked up in the current folder.
    fs::current_path(folder);
    const std::string sources[] = {(folder / "libwvcs850.so").u8string(), (folder / "libwvcs850.so.1").u8string(),
                                   (folder / "libwvcs850.so.1.0.7").u8string(), "libwvcs850.so"};
    for (const std::string &path : sources) {
        SCOPED_TRACE(path);
        ModuleFileVersion found = moduleFileVersion(path);
        EXPECT_EQ(found.version, "1.0.7");
        EXPECT_EQ(found.source, "from the file name libwvcs850.so.1.0.7");
    }
}

TEST_F(ModuleFileVersionTest, NamesWithoutAVersionSayWhy) {
    // The near misses are a trailing dot, an empty number between two dots and text after the last
    // number. The last row has a well-formed version in its name but no file, so a missing file is
    // reported before the name is considered.
    const struct {
        std::string path;
        std::string reason;
    } rows[] = {
        {file("libwvcs850.so"), "the file name libwvcs850.so carries none"},
        {file("libwvcs850.so.1."), "the file name libwvcs850.so.1. carries none"},
        {file("libwvcs850.so.1..0"), "the file name libwvcs850.so.1..0 carries none"},
        {file("libwvcs850.so.1.0.0~old"), "the file name libwvcs850.so.1.0.0~old carries none"},
        {file("module"), "the file name module carries none"},
        {(folder / "missing.so.1.0.0").u8string(), "the file cannot be found"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        ModuleFileVersion found = moduleFileVersion(row.path);
        EXPECT_EQ(found.version, "");
        EXPECT_EQ(found.source, row.reason);
    }
}

TEST(ModuleFileVersion, TheBuiltModuleCarriesTheProjectVersion) {
    ModuleFileVersion found = moduleFileVersion(KVDLL_MODULE_PATH);
    EXPECT_EQ(found.version, KVHOST_EXPECTED_VERSION);
}

#endif

}  // namespace
