/*
 * Checks the Win32-compatible rand/srand pair against fixed sequences, then RandomInt and
 * RandomFloat, which draw through that same shared generator. The fixture clears the test controls
 * and the generator and holds a virtual clock at 1000, so the seed of each draw is known: 1016 for
 * the first and 1032 for the second. Tests trace exact values for those seeds and check empty,
 * single-value and full-int ranges, floats on thousandth steps, and huge or NaN float ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "core/random.h"
#include "platform/testing/testing.h"
#include "platform/win32/crt.h"

namespace {

TEST(Win32Rand, FollowsTheRuntimesSequence) {
    struct Case {
        unsigned seed;
        int values[6];
    } cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724}},
        {12345, {7584, 19164, 25795, 22125, 5828, 23405}},
        {0, {38, 7719, 21238, -1, -1, -1}},
        {0xffffffffu, {35, 29739, 3374, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        win32_srand(c.seed);
        for (int expected : c.values) {
            // Seeds 0 and 0xffffffff check only three values; the -1 entries pad the array and end
            // the inner loop.
            if (expected < 0) break;
            EXPECT_EQ(win32_rand(), expected) << "seed " << c.seed;
        }
    }
    win32_srand(1);
    for (int i = 0; i < 1000; ++i) {
        int v = win32_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, WIN32_RAND_MAX);
    }
}

// With the clock held still, every draw is the first value for the seed clock + 16·n.
class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        ResetRandom();
        testctl::UseVirtualClock(1000);
    }
    void TearDown() override {
        testctl::Reset();
        ResetRandom();
    }
};

TEST_F(RandomTest, EachDrawIsTheFirstValueOfAFreshSeed) {
    // Seeds 1016 and 1032 start with 3356 and 3408.
    EXPECT_EQ(RandomInt(0, 100), 3356 % 101);
    // The clock has not moved, yet the second draw uses seed 1032; with 101 values in 0..100 the
    // results are 3356 % 101 = 23 and 3408 % 101 = 75.
    EXPECT_EQ(RandomInt(0, 100), 3408 % 101);
    // Resetting puts the draw count back, so the next draw uses seed 1016 again, and the full
    // 0..32767 range hands back 3356 itself.
    ResetRandom();
    EXPECT_EQ(RandomInt(0, 32767), 3356);
    // The generator was left at that seed's second value.
    win32_srand(1016);
    win32_rand();
    int second = win32_rand();
    ResetRandom();
    RandomInt(0, 32767);
    // RandomInt reseeds the shared generator and takes exactly one value from it, so the next raw
    // draw is that seed's second.
    EXPECT_EQ(win32_rand(), second);
}

TEST_F(RandomTest, ResultsStayWithinBothEnds) {
    struct Case {
        int min, max;
    } cases[] = {{-1, 1}, {0, 0}, {7, 7}, {-5, 5}, {100, 200}, {INT_MIN, INT_MAX}};
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) {
            testctl::AdvanceClock(1);
            int v = RandomInt(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
            seen.insert(v);
        }
        // The width is taken in 64 bits because INT_MAX - INT_MIN overflows int; only the {-1, 1}
        // case has width 2.
        if (c.max - static_cast<long long>(c.min) == 2) {
            EXPECT_EQ(seen.size(), 3u);  // -1, 0 and 1 all come up
        }
    }
}

TEST_F(RandomTest, AnEmptyRangeGivesTheMinimum) {
    EXPECT_EQ(RandomInt(5, 4), 5);  // would divide by zero
    EXPECT_EQ(RandomInt(5, 0), 5);  // would run past max
    EXPECT_EQ(RandomInt(INT_MAX, INT_MIN), INT_MAX);
}

TEST_F(RandomTest, FloatsComeInThousandths) {
    // Seed 1016: 3356 of 20001 steps from -10.000.
    EXPECT_FLOAT_EQ(RandomFloat(-10, 10), -6.644f);
    for (int i = 0; i < 200; ++i) {
        testctl::AdvanceClock(3);
        float v = RandomFloat(-10, 10);
        ASSERT_GE(v, -10.0f);
        ASSERT_LE(v, 10.0f);
        float thousandths = v * 1000.0f;
        ASSERT_NEAR(thousandths, std::round(thousandths), 1e-2f);
    }
}

TEST_F(RandomTest, WideFloatRangesReachOnlyTheirFirst32768Steps) {
    // Seed 30091 starts with 32767, the largest value: 16 + 32.767.
    testctl::UseVirtualClock(30091 - 16);
    // The range has 48001 thousandth steps, but a draw tops out at 32767, so nothing above 48.767
    // can come out.
    EXPECT_FLOAT_EQ(RandomFloat(16, 64), 48.767f);
    // Seed 20057 starts with 0.
    ResetRandom();
    testctl::UseVirtualClock(20057 - 16);
    EXPECT_FLOAT_EQ(RandomFloat(16, 64), 16.0f);
}

TEST_F(RandomTest, OutOfRangeFloatsArePinnedNotUndefined) {
    float v = RandomFloat(-1e30f, 1e30f);
    // In thousandths, -1e30 lies far below INT_MIN, yet the result stays at or above INT_MIN /
    // 1000.
    EXPECT_GE(v, static_cast<float>(INT_MIN) / 1000.0f);
    EXPECT_EQ(RandomFloat(NAN, NAN), 0.0f);
}

}  // namespace
