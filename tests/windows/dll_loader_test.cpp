// The DLL as a Windows host uses it: loaded by path with LoadLibrary, each
// entry point looked up by name with GetProcAddress and called through the
// pointer. This program does not link the DLL; it finds it beside itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "golden_table.h"
#include "kvdll_api.h"
#include "recording_sender.h"

namespace kvdll_test {
namespace {

std::string dllBesideThisProgram() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    return program.substr(0, program.find_last_of("\\/") + 1) + "wvcs850.dll";
}

struct LoadedDll {
    HMODULE module = nullptr;
    KvdllApi api{};
    std::string error;  // empty once loaded and bound
};

LoadedDll loadDll() {
    LoadedDll dll;
    std::string path = dllBesideThisProgram();
    dll.module = LoadLibraryA(path.c_str());
    if (dll.module == nullptr) {
        dll.error = "LoadLibrary(" + path + ") failed with error " + std::to_string(GetLastError());
        return dll;
    }
    std::vector<std::string> missing = bindKvdllApi(
        dll.api, [&](const char *name) { return reinterpret_cast<void *>(GetProcAddress(dll.module, name)); });
    if (!missing.empty()) dll.error = "GetProcAddress found no " + missing.front();
    return dll;
}

// Each test loads the DLL afresh and unloads it after, so every test also
// passes through the DLL's start-up and tear-down.
class WithLoadedDll : public ::testing::Test {
protected:
    void SetUp() override {
        dll = loadDll();
        ASSERT_EQ(dll.error, "");
    }
    void TearDown() override {
        if (dll.module != nullptr) EXPECT_TRUE(FreeLibrary(dll.module));
    }
    LoadedDll dll;
};

class LoadedDllGoldenTable : public WithLoadedDll, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(LoadedDllGoldenTable, SendsExactlyTheseFramesAndResults) {
    for (const std::string &failure : runGoldenCase(dll.api, GetParam())) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadedDllGoldenTable, ::testing::ValuesIn(builtInGoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) { return info.param.name; });

// Contexts as a host's send function sees them; a context is any
// pointer-sized value, so one kept in a 32-bit `long` would lose its top half.
std::vector<intptr_t> contextsSeen;

int32_t KVDLL_CALL recordContext(intptr_t context, const uint8_t *, int32_t) {
    contextsSeen.push_back(context);
    return 0;
}

using LoadedDllTest = WithLoadedDll;

TEST_F(LoadedDllTest, HandsBackEveryBitOfAPointerSizedContext) {
    const intptr_t contexts[] = {
        static_cast<intptr_t>(0x123456789ABCDEF0),  // both halves set
        static_cast<intptr_t>(0x0000000100000000),  // only the top half
        INTPTR_MIN,
        -1,
    };
    for (intptr_t context : contexts) {
        contextsSeen.clear();
        // The host's own values are as wide as the context; the module takes
        // them without harm.
        DriverInstance *instance = dll.api.init(context, context, "", recordContext, INTPTR_MAX);
        ASSERT_NE(instance, nullptr);
        dll.api.movePtz(instance, 300, 0, 0);
        dll.api.execute(instance, KVDLL_CMD_REFRESH, 0);
        dll.api.execute(instance, KVDLL_CMD_PRESET, 64);
        dll.api.handleEvent(instance, "OK", KVDLL_ACTION_PRESS);
        dll.api.release(instance);
        EXPECT_EQ(contextsSeen, std::vector<intptr_t>(4, context)) << std::hex << context;
    }
}

// A host may unload its driver and load it again; the runtime linked into
// the DLL must let it go completely, and a fresh load works as the first did.
TEST(LoadedDll, UnloadsCompletelyAndWorksAgainAfterReload) {
    const std::string path = dllBesideThisProgram();
    for (int round = 0; round < 3; ++round) {
        LoadedDll dll = loadDll();
        ASSERT_EQ(dll.error, "") << "round " << round;
        RecordingSender sender;
        DriverInstance *instance =
            dll.api.init(sender.context(), 0, "<parameter name='address'>42</parameter>", &RecordingSender::record, 0);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(dll.api.execute(instance, KVDLL_CMD_SWITCH_ON, 0), KVDLL_OK);
        dll.api.release(instance);
        EXPECT_EQ(sender.take(), std::vector<std::string>{"AD42;GC7:9030057"}) << "round " << round;
        EXPECT_STREQ(dll.api.getModelList(0)[0], "Panasonic WV-CS850");
        EXPECT_TRUE(FreeLibrary(dll.module)) << "round " << round;
        EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "still loaded after round " << round;
    }
}

}  // namespace
}  // namespace kvdll_test
