/*
 * Drives the meter with a clock moved by hand, so the expected rates are exact arithmetic and no
 * test sleeps. Attempts are counted first, the clock is then moved, and take() closes the stretch
 * as a reading. Averages and windows are built from those readings, so attempts counted since the
 * last one stay out of them. The windows test follows a single meter for 901 simulated seconds,
 * and its later steps rest on the earlier ones.
 */
#include "utils/rate_meter.h"

#include <gtest/gtest.h>

#include <memory>

TEST(RateMeter, RateIsTheAttemptsOfEachWindowOverItsLength)
{
    // Starts away from zero: the first window must run from the meter's construction, 1,000 ms and
    // not 6,000, to give 10,000/s.
    auto now = std::make_shared<qint64>(5'000);
    RateMeter meter([now] { return *now; });
    const struct {
        qint64 attempts;
        qint64 elapsedMs;
        double rate;
    } windows[] = {
        {10'000, 1'000, 10'000.0},
        {15'000, 1'500, 10'000.0}, // batches that ended inside the window count whole
        {0, 2'000, 0.0},
        {7, 0, 7'000.0}, // a clock that stood still: one millisecond, never a division by zero
        {250, 4, 62'500.0},
    };
    for (const auto& w : windows) {
        meter.count(w.attempts);
        *now += w.elapsedMs;
        EXPECT_DOUBLE_EQ(meter.take(), w.rate) << w.attempts << " in " << w.elapsedMs << " ms";
    }
}

TEST(RateMeter, AverageRunsBetweenReadingsWithinTheSpan)
{
    auto now = std::make_shared<qint64>(0);
    RateMeter meter([now] { return *now; });
    EXPECT_EQ(meter.average(10'000), 0.0) << "no reading yet";
    // Readings 1,005 ms apart; a slow stretch (2,000 attempts) in the middle.
    const qint64 perReading[] = {10'000, 10'000, 2'000, 10'000, 10'000};
    for (const qint64 attempts : perReading) {
        meter.count(attempts);
        // Unread attempts between readings never show in an average.
        *now += 1'005;
        meter.take();
    }
    meter.count(99'999);
    // Readings fall at 1,005, 2,010, 3,015, 4,020 and 5,025 ms, with totals of 10,000, 20,000,
    // 22,000, 32,000 and 42,000. Going back 2,009 ms from the last misses the reading at 3,015 by
    // 1 ms, so the average starts at 4,020. Going back 3,015 ms reaches 2,010 exactly and covers
    // 42,000 - 20,000 attempts.
    const struct {
        qint64 spanMs;
        double rate;
    } cases[] = {
        {1'005, 10'000 * 1000.0 / 1'005}, // the last stretch only
        {2'009, 10'000 * 1000.0 / 1'005}, // one reading short of two stretches
        {3'015, 22'000 * 1000.0 / 3'015},
        {60'000, 42'000 * 1000.0 / 5'025}, // back to the meter's start
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(meter.average(c.spanMs), c.rate) << c.spanMs;
}

TEST(RateMeter, ForgetsReadingsOlderThanItKeeps)
{
    auto now = std::make_shared<qint64>(0);
    RateMeter meter([now] { return *now; });
    meter.count(1'000'000); // a burst long ago
    *now += 1'000;
    meter.take();
    for (int i = 0; i < 20; ++i) {
        *now += RateMeter::kKeptMs / 10;
        meter.count(100);
        meter.take();
    }
    EXPECT_DOUBLE_EQ(meter.average(2 * RateMeter::kKeptMs), 10 * 100 * 1000.0 / RateMeter::kKeptMs)
        << "the burst is older than what the meter keeps";
}

TEST(RateMeter, WindowsCoverExactSpansAndKeepTheHighestTenSeconds)
{
    auto now = std::make_shared<qint64>(0);
    RateMeter meter([now] { return *now; });
    const auto report = [&](qint64 attempts, qint64 afterMs) {
        meter.count(attempts);
        *now += afterMs;
        meter.take();
    };
    using W = RateMeter::Windows;
    // An empty optional stands for a window that is not full yet. Presence is compared first,
    // because an empty optional must not be dereferenced.
    const auto expectWindows = [&](const W& expected, const char* when) {
        const W got = meter.windows();
        const std::pair<std::optional<double>, std::optional<double>> pairs[] = {
            {got.short10s, expected.short10s}, {got.minute, expected.minute},
            {got.quarterHour, expected.quarterHour}, {got.highest, expected.highest}};
        for (const auto& [value, want] : pairs) {
            ASSERT_EQ(value.has_value(), want.has_value()) << when;
            if (want) {
                EXPECT_DOUBLE_EQ(*value, *want) << when;
            }
        }
    };

    for (int second = 0; second < 9; ++second)
        report(1'000, 1'000);
    expectWindows({}, "9 s in: no window is full yet");
    for (int second = 9; second < 12; ++second)
        report(1'000, 1'000);
    expectWindows({.short10s = 1'000.0, .highest = 1'000.0}, "12 s at 1,000/s");
    for (int second = 12; second < 17; ++second)
        report(4'000, 1'000);
    // The window from 7 s to 17 s holds 5 * 1,000 + 5 * 4,000 = 25,000 attempts.
    expectWindows({.short10s = 2'500.0, .highest = 2'500.0}, "5 s at 4,000/s");
    // 2.5 s at 2,000/s: the window [9.5 s, 19.5 s] takes half of the stretch 9-10 s.
    report(5'000, 2'500);
    // 500 + 2 * 1,000 + 5 * 4,000 + 5,000 = 27,500 attempts in 10 s.
    expectWindows({.short10s = 2'750.0, .highest = 2'750.0}, "a stretch of 2.5 s");
    meter.takeWhenDue(1'000, *now);
    report(0, 40'500); // idle until 60 s
    // 37,000 is everything counted so far, 12,000 + 20,000 + 5,000. The highest rate outlasts the
    // window that set it.
    expectWindows({.short10s = 0.0, .minute = 37'000 / 60.0, .highest = 2'750.0}, "idle until 60 s");
    meter.count(500);
    *now += 999;
    // Only 999 ms have passed since the last reading, so none is taken and the 500 attempts wait
    // for the next report.
    meter.takeWhenDue(1'000, *now);
    expectWindows({.short10s = 0.0, .minute = 37'000 / 60.0, .highest = 2'750.0}, "a reading not yet due");
    report(839'500, 839'001); // 1,000/s until 900 s
    expectWindows({.short10s = 1'000.0, .minute = 1'000.0, .quarterHour = 877'000 / 900.0, .highest = 2'750.0},
                  "15 min in");
    report(0, 1'000);
    // Every window moves on by one idle second: 9,000 attempts are left in 10 s, 59,000 in the
    // minute and 876,000 in the 15 minutes.
    expectWindows({.short10s = 900.0, .minute = 59'000 / 60.0, .quarterHour = 876'000 / 900.0, .highest = 2'750.0},
                  "the first second leaves the 15 min window");
}
