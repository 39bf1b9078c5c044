// The address field must read as the first two characters of "%.2d".
#include "protocol/command_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// The precision pads to two digits and the sign comes on top: 5 gives "05", 123 gives "12" and -5
// gives "-0" from "-05".
std::string viaPrintf(int32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", address);
    return std::string(text, 2);
}

std::string viaModule(int32_t address) {
    char field[2];
    kvdll::addressField(address, field);
    // The field has no room for a terminator, so its length is given.
    return std::string(field, 2);
}

TEST(AddressField, MatchesPrintfAcrossTheRange) {
    for (int32_t address = -1100; address <= 1100; ++address) ASSERT_EQ(viaModule(address), viaPrintf(address));
    // Values around a change in digit count and at the limits of the type.
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000000000,   -999999999,
                                999999999, 1000000000,    INT32_MAX - 1, INT32_MAX};
    for (int32_t address : extremes) EXPECT_EQ(viaModule(address), viaPrintf(address)) << address;
}

}  // namespace
