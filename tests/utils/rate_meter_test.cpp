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
    qint64 total = 0;
    for (const auto& w : windows) {
        meter.count(w.attempts);
        *now += w.elapsedMs;
        total += w.attempts;
        EXPECT_DOUBLE_EQ(meter.take(), w.rate) << w.attempts << " in " << w.elapsedMs << " ms";
    }
    EXPECT_EQ(meter.total(), total);
}
