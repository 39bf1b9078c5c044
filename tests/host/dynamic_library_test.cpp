// A file that is not a module of this system's kind is refused with a
// message saying so and why, not the loader's bare code; the built module
// loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/program_location.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Offers the loader three files that cannot load here: plain text, the first half of the built
// module, and the built module with its processor field overwritten. Each must give a null result
// and an error that opens with the platform's refusal and the matching reason. The platform block
// supplies the suffix, field offset and texts for the one shared test. At the end the untouched
// module must open, which ties the refusals to the damage.
const std::string BUILT_MODULE = executableDirectory() + "\\wvcs850.dll";
const char SUFFIX[] = ".dll";  // which the loader would add to a name without it
const std::string NOT_A_MODULE = "not a Windows x86-64 DLL: ";
// The COFF header's machine field, after "PE\0\0" at the offset in 0x3C.
size_t machineOffset(const std::vector<char> &bytes) {
    // Little-endian: bytes 0x80 and 0x01 give 0x180, and the 4 signature bytes make it 0x184.
    // Going through unsigned char keeps a byte of 0x80 or more from turning negative where char is
    // signed.
    return static_cast<size_t>(static_cast<unsigned char>(bytes[0x3C]) | static_cast<unsigned char>(bytes[0x3D]) << 8) +
           4;
}
const std::vector<char> OTHER_MACHINE = {'\x4c', '\x01'};  // x86
const char OTHER_MACHINE_REASON[] = "it is a 32-bit (x86) file";
const char NO_HEADER_REASON[] = "it has no executable header";
#else
const std::string BUILT_MODULE = KVDLL_MODULE_PATH;
const char SUFFIX[] = ".so";
const std::string NOT_A_MODULE = "not an x86-64 shared object: ";
size_t machineOffset(const std::vector<char> &) { return 18; }  // e_machine
const std::vector<char> OTHER_MACHINE = {'\xb7', '\x00'};       // AArch64
const char OTHER_MACHINE_REASON[] = "it is made for another processor";
const char NO_HEADER_REASON[] = "it is no ELF file";
#endif

std::vector<char> builtModule() {
    std::ifstream file(fs::u8path(BUILT_MODULE), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

TEST(DynamicLibrary, AFileThatIsNoModuleOfThisSystemIsNamedSo) {
    const std::vector<char> module = builtModule();
    // A module that could not be read gives an empty vector; stopping here keeps the patch below
    // from writing past its end.
    ASSERT_GT(module.size(), 4096u);
    std::vector<char> otherMachine = module;
    std::copy(OTHER_MACHINE.begin(), OTHER_MACHINE.end(), otherMachine.begin() + machineOffset(module));
    const struct {
        const char *name;
        std::vector<char> bytes;
        std::string reason;
    } rows[] = {
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, NOT_A_MODULE + NO_HEADER_REASON},
        {"cut_short", std::vector<char>(module.begin(), module.begin() + module.size() / 2),
         NOT_A_MODULE + "the file is cut short (" + std::to_string(module.size() / 2) + " of "},
        {"other_machine", otherMachine, NOT_A_MODULE + OTHER_MACHINE_REASON},
    };
    const fs::path folder = fs::path(::testing::TempDir()) / "kvhost_dynamic_library";
    fs::create_directories(folder);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / (std::string(row.name) + SUFFIX);
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before open() reads it.
        std::ofstream(path, std::ios::binary).write(row.bytes.data(), static_cast<std::streamsize>(row.bytes.size()));
        std::string error;
        EXPECT_EQ(DynamicLibrary::open(path.u8string(), error), nullptr);
        EXPECT_EQ(error.rfind(row.reason, 0), 0u) << error;
        // Windows loader texts can carry this placeholder where the file name belongs; it must not
        // reach the user unfilled.
        EXPECT_EQ(error.find("%1"), std::string::npos) << error;
    }
    fs::remove_all(folder);
    std::string error;
    EXPECT_NE(DynamicLibrary::open(BUILT_MODULE, error), nullptr) << error;
}

}  // namespace
