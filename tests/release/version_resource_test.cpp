// The version resource of the DLL beside this program, read back the way
// Windows reads a file's properties, against the project's version and
// names (passed in by the build).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring widen(const char *text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

std::wstring dllBesideThisProgram() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    return program.substr(0, program.find_last_of(L"\\/") + 1) + L"wvcs850.dll";
}

class DllVersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = dllBesideThisProgram();
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "the DLL has no version resource (error " << GetLastError() << ")";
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
        UINT size = 0;
        if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                            &size) ||
            size < sizeof(Translation)) {
            ADD_FAILURE() << "no VarFileInfo\\Translation";
            return L"";
        }
        wchar_t key[128];
        swprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                 translations->codePage, name);
        wchar_t *value = nullptr;
        if (!VerQueryValueW(resource.data(), key, reinterpret_cast<void **>(&value), &size) || value == nullptr)
            return L"(missing)";
        return value;
    }

    std::vector<unsigned char> resource;
};

TEST_F(DllVersionResource, FixedVersionsAreTheProjectVersion) {
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void **>(&fixed), &size));
    ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD most = MAKELONG(EXPECTED_MINOR, EXPECTED_MAJOR), least = MAKELONG(0, EXPECTED_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, most);
    EXPECT_EQ(fixed->dwFileVersionLS, least);
    EXPECT_EQ(fixed->dwProductVersionMS, most);
    EXPECT_EQ(fixed->dwProductVersionLS, least);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(DllVersionResource, StringsNameTheFileAndTheRelease) {
    const struct {
        const wchar_t *name;
        std::wstring expected;
    } strings[] = {
        {L"FileVersion", widen(EXPECTED_VERSION)},
        {L"ProductVersion", widen(EXPECTED_VERSION)},
        {L"OriginalFilename", L"wvcs850.dll"},
        {L"InternalName", L"wvcs850"},
        {L"FileDescription", widen(EXPECTED_FILE_DESCRIPTION)},
        {L"ProductName", widen(EXPECTED_PRODUCT_NAME)},
        {L"LegalCopyright", widen(EXPECTED_COPYRIGHT)},
    };
    for (const auto &string : strings) EXPECT_EQ(text(string.name), string.expected) << std::wstring(string.name);
}

}  // namespace
