#include <gtest/gtest.h>

#include "base/clock.h"
#include "interpose.h"

namespace {

struct ClockTest : ::testing::Test {
    void TearDown() override { testctl::resetAll(); }
};

TEST_F(ClockTest, FormulaFromLocalDateAndTime) {
    // 1 Jan 2000 00:00:00.000: year 100 from 1900, every other term 0.
    testctl::setClock(testctl::localTime(2000, 1, 1, 0, 0, 0), 0);
    uint32_t expect = (uint32_t)(100u * 366u * 24u * 3600u * 1000u);
    EXPECT_EQ((uint32_t)localClockMs(), expect);
    EXPECT_GT(localClockMs(), 0);

    // 7 Mar 2011 09:05:03.789: day of year 65.
    testctl::setClock(testctl::localTime(2011, 3, 7, 9, 5, 3), 789999);
    uint32_t v = ((((111u * 366u + 65u) * 24u + 9u) * 60u + 5u) * 60u + 3u) * 1000u + 789u;
    EXPECT_EQ((uint32_t)localClockMs(), v);
}

// Just after a second turns, time() may still give the last one; the clock
// is read from the time of day alone, so it does not step back a second.
TEST_F(ClockTest, JustAfterTheSecondTurnsTheClockGoesOn) {
    time_t second = testctl::localTime(2026, 6, 1, 12, 0, 0);
    testctl::setClock(second, 998000);
    int32_t before = localClockMs();
    testctl::setClock(second + 1, 2000);
    int32_t after = localClockMs();
    testctl::lagSeconds(second);
    EXPECT_EQ(localClockMs(), after);
    EXPECT_EQ(elapsedMs(localClockMs(), before), 4);
}

TEST_F(ClockTest, EveryYearCountsThreeHundredSixtySixDays) {
    testctl::setClock(testctl::localTime(2011, 12, 31, 23, 59, 59), 999000);
    int32_t endOfYear = localClockMs();
    testctl::setClock(testctl::localTime(2012, 1, 1, 0, 0, 0), 0);
    int32_t newYear = localClockMs();
    // 2011 has 365 days, so the count skips one whole day at new year.
    EXPECT_EQ(elapsedMs(newYear, endOfYear), 1 + 24 * 3600 * 1000);
}

TEST_F(ClockTest, ElapsedRules) {
    struct Case {
        int32_t now, then, expect;
    } cases[] = {
        {1000, 400, 600},
        {5, 5, 0},
        {(int32_t)0x80000000u + 10, 0x7FFFFFFF - 10, 21},  // across the wrap
        {7000, 10000, 0},                                  // 3000 back
        {10000 - 4999, 10000, 0},
        {10000 - 5000, 10000, 0x7FFFFFFF - 4999},           // exactly 5000 back
        {0, 3600000, 0x7FFFFFFF - 3600000 + 1},            // end of daylight-saving time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " - " << c.then);
        EXPECT_EQ(elapsedMs(c.now, c.then), c.expect);
        EXPECT_GE(elapsedMs(c.now, c.then), 0);
    }
}

}  // namespace
