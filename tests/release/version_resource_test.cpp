// The version resources of the DLL and of kvhost.exe in the folder this
// program runs in, read back the way Windows reads a file's properties,
// against the project's version and names (passed in by the build).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Copies character by character without decoding a code page, so ASCII text comes through
// unchanged.
std::wstring widen(const char *text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// One expected file; the name serves both to find it on disk and as the expected OriginalFilename.
struct ShippedFile {
    const wchar_t *name;
    DWORD fileType;
    const wchar_t *internalName;
    const char *description;
};

const ShippedFile SHIPPED_FILES[] = {
    {L"wvcs850.dll", VFT_DLL, L"wvcs850", EXPECTED_DLL_DESCRIPTION},
    {L"kvhost.exe", VFT_APP, L"kvhost", EXPECTED_TOOL_DESCRIPTION},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShippedFile. Without it a failure would print the struct as raw bytes.
void PrintTo(const ShippedFile &file, std::ostream *out) { *out << ::testing::PrintToString(file.name); }

std::wstring inCurrentFolder(const wchar_t *name) {
    wchar_t folder[MAX_PATH];
    // On success the length leaves out the terminating null, so it can be used directly as the
    // string's length.
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder, length) + L"\\" + name;
}

class VersionResource : public ::testing::TestWithParam<ShippedFile> {
protected:
    // Runs before each test body. A failed assertion here skips the body, so the tests never query
    // an empty buffer.
    void SetUp() override {
        const std::wstring path = inCurrentFolder(GetParam().name);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource in " << path << " (error " << GetLastError() << ")";
        resource.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, resource.data())) << "error " << GetLastError();
    }

    // The string as Explorer shows it: from the first language and code page
    // the resource lists under VarFileInfo\Translation.
    std::wstring text(const wchar_t *name) {
        struct Translation {
            WORD language;
            WORD codePage;
        } *translations = nullptr;
        // Counted in bytes for this query; the check below makes sure at least one whole pair is
        // there before it is read.
        UINT size = 0;
        if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                            &size) ||
            size < sizeof(Translation)) {
            ADD_FAILURE() << "no VarFileInfo\\Translation";
            return L"";
        }
        wchar_t key[128];
        // Language and code page become four hexadecimal digits each: 0x0409 and 0x04b0 with
        // FileVersion give \StringFileInfo\040904b0\FileVersion.
        swprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                 translations->codePage, name);
        wchar_t *value = nullptr;
        if (!VerQueryValueW(resource.data(), key, reinterpret_cast<void **>(&value), &size) || value == nullptr)
            return L"(missing)";
        return value;
    }

    // Pointers handed out by VerQueryValueW point into this buffer, so it must not be resized
    // while one is in use.
    std::vector<unsigned char> resource;
};

TEST_P(VersionResource, FixedVersionsAreTheProjectVersion) {
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void **>(&fixed), &size));
    ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first. Version 2.3.4 gives 0x00020003 for the upper half and
    // 0x00040000 for the lower, whose last part, the fourth number, is 0.
    const DWORD most = MAKELONG(EXPECTED_MINOR, EXPECTED_MAJOR), least = MAKELONG(0, EXPECTED_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, most);
    EXPECT_EQ(fixed->dwFileVersionLS, least);
    EXPECT_EQ(fixed->dwProductVersionMS, most);
    EXPECT_EQ(fixed->dwProductVersionLS, least);
    EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
}

TEST_P(VersionResource, StringsNameTheFileAndTheRelease) {
    const struct {
        const wchar_t *name;
        std::wstring expected;
    } strings[] = {
        {L"FileVersion", widen(EXPECTED_VERSION)},
        {L"ProductVersion", widen(EXPECTED_VERSION)},
        {L"OriginalFilename", GetParam().name},
        {L"InternalName", GetParam().internalName},
        {L"FileDescription", widen(GetParam().description)},
        {L"ProductName", widen(EXPECTED_PRODUCT_NAME)},
        {L"LegalCopyright", widen(EXPECTED_COPYRIGHT)},
    };
    for (const auto &string : strings) EXPECT_EQ(text(string.name), string.expected) << std::wstring(string.name);
}

INSTANTIATE_TEST_SUITE_P(ShippedFiles, VersionResource, ::testing::ValuesIn(SHIPPED_FILES),
                         [](const ::testing::TestParamInfo<ShippedFile> &info) {
                             // GoogleTest allows only letters, digits and underscores in this
                             // suffix, so the file name with its dot would not do, and the
                             // suffixes must differ from each other.
                             return info.param.fileType == VFT_DLL ? "Dll" : "Tool";
                         });

// What Windows reads before the tool starts: long paths, and UTF-8 as the
// process's code page.
TEST(ToolManifest, AsksForLongPathsAndUtf8) {
    HMODULE tool = LoadLibraryExW(inCurrentFolder(L"kvhost.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(tool, nullptr) << "error " << GetLastError();
    HRSRC found = FindResourceW(tool, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr) << "kvhost.exe has no application manifest";
    const char *bytes = static_cast<const char *>(LockResource(LoadResource(tool, found)));
    const std::string manifest(bytes, SizeofResource(tool, found));
    for (const char *setting : {">true</longPathAware>", ">UTF-8</activeCodePage>", "level=\"asInvoker\""})
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting << " not in\n" << manifest;
    FreeLibrary(tool);
}

}  // namespace
