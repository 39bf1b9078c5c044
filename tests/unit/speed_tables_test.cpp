// The quantizer against a plain nearest-entry search, and its invariants.
#include "protocol/speed_tables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

// Nearest entry by plain comparison of distances; a tie goes to the higher index.
int bruteForceNearest(const kvdll::SpeedTable &table, int64_t m) {
    int best = 0;
    for (int i = 1; i < kvdll::SPEED_STEPS; ++i) {
        if (std::llabs(table[i] - m) <= std::llabs(table[best] - m)) best = i;
    }
    return best;
}

TEST(SpeedTables, NearestIndexMatchesPlainSearchOverTheWholeScale) {
    for (const kvdll::SpeedTable *table : {&kvdll::PAN_SPEEDS, &kvdll::TILT_SPEEDS}) {
        for (int64_t m = 0; m <= 13000; ++m) {
            ASSERT_EQ(kvdll::nearestSpeedIndex(*table, m), bruteForceNearest(*table, m)) << m;
        }
        EXPECT_EQ(kvdll::nearestSpeedIndex(*table, int64_t{INT32_MAX} + 1), 15);
    }
}

TEST(SpeedTables, TiesGoUp) {
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 15), 0);
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 16), 1);
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 33), 1);
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 34), 2);
}

struct QuantizeCase {
    int32_t v;
    int index;
    int32_t value;
};

void PrintTo(const QuantizeCase &c, std::ostream *out) { *out << c.v << " -> " << c.index << ", " << c.value; }

class QuantizeSpeed : public ::testing::TestWithParam<QuantizeCase> {};

TEST_P(QuantizeSpeed, GivesIndexAndSignedValue) {
    kvdll::QuantizedSpeed q = kvdll::quantizeSpeed(kvdll::PAN_SPEEDS, GetParam().v);
    EXPECT_EQ(q.index, GetParam().index) << GetParam().v;
    EXPECT_EQ(q.value, GetParam().value) << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(Values, QuantizeSpeed,
                         ::testing::Values(QuantizeCase{0, 0, 0}, QuantizeCase{1, 0, 1000}, QuantizeCase{-1, 0, -1000},
                                           QuantizeCase{300, 4, 31900}, QuantizeCase{-300, 4, -31900},
                                           QuantizeCase{33, 1, 2100}, QuantizeCase{34, 2, 4700},
                                           QuantizeCase{12024, 15, 1202400}, QuantizeCase{21474837, 15, 1202400},
                                           QuantizeCase{INT32_MAX, 15, 1202400},
                                           QuantizeCase{INT32_MIN, 15, -1202400}));

// A request of a table value is that step, remembered as the value times 100.
TEST(SpeedTables, TableValuesQuantizeToTheirOwnStep) {
    for (int i = 0; i < kvdll::SPEED_STEPS; ++i) {
        for (int sign : {1, -1}) {
            kvdll::QuantizedSpeed q = kvdll::quantizeSpeed(kvdll::PAN_SPEEDS, sign * kvdll::PAN_SPEEDS[i]);
            EXPECT_EQ(q.index, i);
            EXPECT_EQ(q.value, sign * kvdll::PAN_SPEEDS[i] * 100);
        }
    }
}

TEST(SpeedTables, DigitsAreUpperCaseHex) {
    const char expected[] = "0123456789ABCDEF";
    for (int i = 0; i < kvdll::SPEED_STEPS; ++i) EXPECT_EQ(kvdll::speedDigit(i), expected[i]);
}

}  // namespace
