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
        // With <= an equally near later entry replaces the earlier one; a plain < would keep the
        // lower index.
        if (std::llabs(table[i] - m) <= std::llabs(table[best] - m)) best = i;
    }
    return best;
}

TEST(SpeedTables, NearestIndexMatchesPlainSearchOverTheWholeScale) {
    for (const kvdll::SpeedTable *table : {&kvdll::PAN_SPEEDS, &kvdll::TILT_SPEEDS}) {
        for (int64_t m = 0; m <= 13000; ++m) {
            ASSERT_EQ(kvdll::nearestSpeedIndex(*table, m), bruteForceNearest(*table, m)) << m;
            // Pairs each speed table with its step table by address, so both ways to a step are
            // held to the same search.
            const kvdll::SpeedSteps &steps = table == &kvdll::PAN_SPEEDS ? kvdll::PAN_STEPS : kvdll::TILT_STEPS;
            ASSERT_EQ(kvdll::speedStep(steps, static_cast<int32_t>(m)), bruteForceNearest(*table, m)) << m;
        }
        // 2147483648 is the magnitude of INT32_MIN, which doesn't fit in 32 bits; hence the 64-bit
        // argument.
        EXPECT_EQ(kvdll::nearestSpeedIndex(*table, int64_t{INT32_MAX} + 1), 15);
    }
}

// Each pair straddles a switch between steps: 15 is still step 0 and 16 is step 1, 33 is still
// step 1 and 34 is step 2.
TEST(SpeedTables, TiesGoUp) {
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 15), 0);
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 16), 1);
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 33), 1);
    EXPECT_EQ(kvdll::nearestSpeedIndex(kvdll::PAN_SPEEDS, 34), 2);
}

struct StepCase {
    int32_t request;
    int step;
};

void PrintTo(const StepCase &c, std::ostream *out) { *out << c.request << " -> " << c.step; }

class SpeedStep : public ::testing::TestWithParam<StepCase> {};

// The sign is the direction's: a request and its negation share a step.
TEST_P(SpeedStep, OfRequestAndItsNegation) {
    // The request goes through the pan steps and its negation through the tilt steps, so a new
    // case needs a value with the same step in both.
    EXPECT_EQ(kvdll::speedStep(kvdll::PAN_STEPS, GetParam().request), GetParam().step);
    // INT32_MIN has no positive counterpart in 32 bits, and negating it would be undefined.
    if (GetParam().request != INT32_MIN)
        EXPECT_EQ(kvdll::speedStep(kvdll::TILT_STEPS, -GetParam().request), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Values, SpeedStep,
                         ::testing::Values(StepCase{0, 0}, StepCase{1, 0}, StepCase{300, 4}, StepCase{33, 1},
                                           StepCase{34, 2}, StepCase{12023, 15}, StepCase{12024, 15},
                                           StepCase{21474837, 15}, StepCase{INT32_MAX, 15}, StepCase{INT32_MIN, 15}));

// An entry is at distance zero from itself. Two equal entries would fail here, because the tie
// goes to the higher index.
TEST(SpeedTables, TableValuesAreTheirOwnStep) {
    for (int i = 0; i < kvdll::SPEED_STEPS; ++i) {
        EXPECT_EQ(kvdll::speedStep(kvdll::PAN_STEPS, kvdll::PAN_SPEEDS[i]), i);
        EXPECT_EQ(kvdll::speedStep(kvdll::PAN_STEPS, -kvdll::PAN_SPEEDS[i]), i);
    }
}

// The camera's own table, written out: the lowest speed of each step from 1
// up, half way between its entry and the one below, the tie going up.
TEST(SpeedTables, EachStepStartsHalfWayAboveTheOneBelow) {
    constexpr int32_t FIRST_OF_STEP[kvdll::SPEED_STEPS] = {0,    16,   34,   74,   210,  513,  954,  1514,
                                                           2241, 3105, 4026, 5125, 6458, 7883, 9456, 11167};
    for (const kvdll::SpeedSteps *steps : {&kvdll::PAN_STEPS, &kvdll::TILT_STEPS}) {
        for (int step = 1; step < kvdll::SPEED_STEPS; ++step) {
            EXPECT_EQ(kvdll::speedStep(*steps, FIRST_OF_STEP[step]), step)
                << (steps == &kvdll::PAN_STEPS ? "pan" : "tilt");
            EXPECT_EQ(kvdll::speedStep(*steps, FIRST_OF_STEP[step] - 1), step - 1)
                << (steps == &kvdll::PAN_STEPS ? "pan" : "tilt");
        }
    }
}

// Step 10 must read as A, not a.
TEST(SpeedTables, DigitsAreUpperCaseHex) {
    const char expected[] = "0123456789ABCDEF";
    for (int i = 0; i < kvdll::SPEED_STEPS; ++i) EXPECT_EQ(kvdll::speedDigit(i), expected[i]);
}

}  // namespace
