#include "utils/rate_meter.h"

#include <gtest/gtest.h>

#include <memory>

TEST(RateMeter, RateIsTheAttemptsOfEachWindowOverItsLength)
{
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
