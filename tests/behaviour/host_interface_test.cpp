// What a host relies on beyond single frames: handles that may be null,
// separate instances, stable descriptions.
#include "kvdll.h"
#include "recording_sender.h"

#include <gtest/gtest.h>

namespace kvdll_test {
namespace {

DriverInstance *createWithAddress(RecordingSender &sender, const char *address) {
    std::string parameters = std::string("<p><parameter name='address'>") + address + "</parameter></p>";
    return kvdll_init(sender.context(), 0, parameters.c_str(), &RecordingSender::record, 0);
}

// Hosts that do not check kvdll_init's result must not crash in the module.
TEST(HostInterface, NullInstanceIsHarmless) {
    EXPECT_EQ(kvdll_movePtz(nullptr, 300, 300, 5), KVDLL_OK);
    const int32_t codes[] = {KVDLL_CMD_DRIVE,
                             KVDLL_CMD_ACCEPTED_20,
                             KVDLL_CMD_SWITCH_ON,
                             KVDLL_CMD_PRESET,
                             KVDLL_CMD_PRESET_PLUS_100,
                             KVDLL_CMD_REFRESH,
                             0};
    for (int32_t code : codes) EXPECT_EQ(kvdll_execute(nullptr, code, 1), KVDLL_NOT_HANDLED) << code;
    kvdll_handleEvent(nullptr, "OK", "press");
    kvdll_release(nullptr);
}

TEST(HostInterface, NullSendFunctionSendsNothingAndKeepsResults) {
    DriverInstance *instance = kvdll_init(0, 0, "<p><parameter name='address'>3</parameter></p>", nullptr, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(kvdll_movePtz(instance, 300, 0, 5), KVDLL_OK);
    EXPECT_EQ(kvdll_execute(instance, KVDLL_CMD_REFRESH, 0), KVDLL_NOT_HANDLED);
    EXPECT_EQ(kvdll_execute(instance, KVDLL_CMD_PRESET, 1), KVDLL_OK);
    EXPECT_EQ(kvdll_execute(instance, KVDLL_CMD_PRESET, 0), KVDLL_BAD_PRESET);
    EXPECT_EQ(kvdll_movePtz(instance, 0, 0, 0), KVDLL_OK);
    kvdll_handleEvent(instance, "OPEN_CLOSE_MENU", "press");
    kvdll_release(instance);
}

// Several cameras share one bus: each instance keeps its own address, motion
// memory and menu flag, and sends only to its own context.
TEST(HostInterface, InstancesShareNothing) {
    RecordingSender first;
    RecordingSender second;
    DriverInstance *a = createWithAddress(first, "1");
    DriverInstance *b = createWithAddress(second, "2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    kvdll_movePtz(a, 300, 0, 0);
    kvdll_handleEvent(a, "OPEN_CLOSE_MENU", "press");
    EXPECT_EQ(first.take(), (std::vector<std::string>{"AD01;GC7:9028C40", "AD01;GC7:0021940"}));

    EXPECT_EQ(kvdll_execute(b, KVDLL_CMD_REFRESH, 0), KVDLL_NOT_HANDLED);
    kvdll_handleEvent(b, "OPEN_CLOSE_MENU", "press");
    EXPECT_EQ(second.take(), (std::vector<std::string>{"AD02;GC7:0021940"}));

    kvdll_release(a);
    kvdll_execute(b, KVDLL_CMD_PRESET, 7);
    EXPECT_EQ(second.take(), (std::vector<std::string>{"AD02;GC7:9030007"}));
    EXPECT_TRUE(first.take().empty());
    kvdll_release(b);
}

TEST(HostInterface, DescriptionsAreStableWhateverTheArgument) {
    const intptr_t arguments[] = {0, 1, -1, INTPTR_MAX, INTPTR_MIN};
    for (intptr_t argument : arguments) {
        EXPECT_EQ(kvdll_getCapabilities(argument), kvdll_getCapabilities(0));
        EXPECT_EQ(kvdll_getModelList(argument), kvdll_getModelList(0));
        EXPECT_EQ(kvdll_getIcon(argument, static_cast<int32_t>(argument), argument), nullptr);
    }
}

// The parameter text is read during kvdll_init only: changing or freeing it
// afterwards changes nothing.
TEST(HostInterface, ParameterTextIsNotKept) {
    RecordingSender sender;
    std::string parameters = "<p><parameter name='address'>7</parameter></p>";
    DriverInstance *instance = kvdll_init(sender.context(), 0, parameters.c_str(), &RecordingSender::record, 0);
    ASSERT_NE(instance, nullptr);
    parameters.assign(parameters.size(), 'x');
    parameters.clear();
    parameters.shrink_to_fit();
    kvdll_handleEvent(instance, "OK", "press");
    EXPECT_EQ(sender.take(), (std::vector<std::string>{"AD07;GC7:002194A"}));
    kvdll_release(instance);
}

}  // namespace
}  // namespace kvdll_test
