#include "ui/format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

TEST(Format, PreciseDurationsKeepEveryMicrosecond)
{
    const struct {
        std::chrono::microseconds duration;
        const char* text;
    } cases[] = {
        {0us, "0:00:00.000000"},
        {2min + 5250ms, "0:02:05.250000"},
        {1h + 2min + 3500ms, "1:02:03.500000"},
        {100h + 1us, "100:00:00.000001"},
        {-1s, "-0:00:01.000000"},
        {std::chrono::microseconds(std::numeric_limits<qint64>::min()), "-2562047788:00:54.775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::preciseDuration(c.duration), c.text) << c.duration.count();
}

TEST(Format, RatesPercentagesSpeedsAndNames)
{
    EXPECT_EQ(Format::kiloHashRate(12346), "12.35 KH/s");
    EXPECT_EQ(Format::kiloHashRate(0), "0.00 KH/s");
    EXPECT_EQ(Format::hashRate(10'000), "10.00 KH/s");
    EXPECT_EQ(Format::percent(0.4567), "45.67%");
    EXPECT_EQ(Format::percent(1), "100.00%");
    EXPECT_EQ(Format::speed(1.5), "1.5x");
    EXPECT_EQ(Format::speed(2), "2.0x");
    EXPECT_EQ(Format::rewardType("0"), "Reputation Points");
    EXPECT_EQ(Format::rewardType("1"), "Coins");
    EXPECT_EQ(Format::rewardType("2"), "Unknown");
    EXPECT_EQ(Format::rewardType(""), "Unknown");
}

TEST(Format, JobStatusFollowsTheRecord)
{
    const MiningJob base{.id = "1", .content = "ab", .leader = "01", .owner = "ff", .height = 1,
                         .rewardType = "0", .difficulty = 6, .startNonce = 0, .endNonce = 10,
                         .startTime = LocalDateTime::now()};
    const auto with = [&](bool completed, bool successful, bool broadcast, std::optional<QString> broadcastError,
                          std::optional<QString> error) {
        MiningJob job = base;
        job.completed = completed;
        job.successful = successful;
        job.broadcastSuccessful = broadcast;
        job.broadcastError = broadcastError;
        job.error = error;
        return job;
    };
    const struct {
        MiningJob job;
        const char* text;
    } cases[] = {
        {with(false, false, false, {}, {}), "In Progress"},
        {with(false, true, false, {}, {}), "In Progress"},
        {with(true, true, true, {}, {}), "Completed - Solution Found and Broadcast"},
        {with(true, true, false, {}, {}), "Completed - Solution Found"},
        {with(true, true, false, "Exception: refused", {}), "Completed - Solution Found but Broadcast Failed"},
        {with(true, false, false, {}, {}), "Completed - No Solution Found"},
        {with(true, false, false, {}, "Exception: bad leader"), "Failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::jobStatus(c.job), c.text);
}
