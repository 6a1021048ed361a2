#include "ui/format.h"
#include "utils/ticket_odds.h"

#include <gtest/gtest.h>

#include <cmath>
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
        bool running = false;
    } cases[] = {
        {with(false, false, false, {}, {}), "In Progress", true},
        {with(false, true, false, {}, {}), "In Progress", true},
        {with(false, false, false, {}, {}), "Stopped"},
        {with(true, true, true, {}, {}), "Completed - Solution Found and Broadcast", true},
        {with(true, true, true, {}, {}), "Completed - Solution Found and Broadcast"},
        {with(true, true, false, {}, {}), "Completed - Solution Found"},
        {with(true, true, false, "Exception: refused", {}), "Completed - Solution Found but Broadcast Failed"},
        {with(true, false, false, {}, {}), "Completed - No Solution Found"},
        {with(true, false, false, {}, "Exception: bad leader"), "Failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::jobStatus(c.job, c.running), c.text);
}

// The open end is a stored number that the screens say in words; any other end is shown.
TEST(Format, NonceRangeSaysAnOpenEndInWords)
{
    const struct {
        qint64 start;
        qint64 end;
        const char* text;
    } cases[] = {
        {0, MiningJob::kOpenEndNonce, "from 0, until found"},
        {5'000'000, MiningJob::kOpenEndNonce, "from 5000000, until found"},
        {1000, 50000, "1000 - 50000"},
        {0, MiningJob::kOpenEndNonce - 1, "0 - 2147483646"},
    };
    for (const auto& c : cases) {
        const MiningJob job{.id = "1", .content = "ab", .leader = "01", .owner = "ff", .height = 1,
                            .rewardType = "0", .difficulty = 6, .startNonce = c.start, .endNonce = c.end,
                            .startTime = LocalDateTime::now()};
        EXPECT_EQ(Format::nonceRange(job), c.text) << c.start << ".." << c.end;
    }
}

TEST(Format, ExpectedTimeAndChanceOfATicket)
{
    const struct {
        qint64 difficulty;
        double rate;
        const char* time;
    } times[] = {
        {4, 10'000, "6.55s"}, // 65,536 attempts
        {6, 10'000, "27m 58s"},
        {8, 1'000'000, "1h 11m"},
        {10, 1'000'000, "12.7 days"},
        {12, 1'000'000, "8.92 years"},
        {14, 1'000'000, "2,280 years"},
        {20, 1'000'000, "3.83e+10 years"},
        {0, 1'000, "< 0.01s"},
        {4, 0, "\u2014"}, // no rate yet
    };
    for (const auto& t : times)
        EXPECT_EQ(Format::expectedTime(TicketOdds::expectedSeconds(t.difficulty, t.rate)), t.time)
            << "difficulty " << t.difficulty << " at " << t.rate << "/s";

    const struct {
        qint64 difficulty;
        qint64 attempts;
        const char* chance;
    } chances[] = {
        {9, 90'000'000, "0.13%"},
        {6, 16'777'216, "63%"}, // as many attempts as a ticket takes on average
        {6, 100'000'000, "100%"},
        {6, 1'000'000, "5.8%"},
        {20, 1'000'000, "< 0.0001%"},
        {6, 0, "0%"}, // nothing left of the range
        {0, 1, "100%"},
    };
    for (const auto& c : chances)
        EXPECT_EQ(Format::chance(TicketOdds::chanceWithin(c.difficulty, c.attempts)), c.chance)
            << "difficulty " << c.difficulty << " over " << c.attempts;
    EXPECT_DOUBLE_EQ(*TicketOdds::expectedSeconds(4, 10'000), 6.5536);
    // 1 - 2^-36 is exact in a long double, so the power can be taken directly there.
    EXPECT_NEAR(TicketOdds::chanceWithin(9, 90'000'000), double(1.0L - std::pow(1.0L - 0x1p-36L, 90'000'000.0L)), 1e-15);
}

TEST(Format, RateWindowsShareTheUnitOfTheLargest)
{
    EXPECT_EQ(Format::rateWindows({.short10s = 12'345, .minute = 12'300, .quarterHour = 999, .highest = 12'500}),
              "12.35 / 12.30 / 1.00 / 12.50 KH/s");
    EXPECT_EQ(Format::rateWindows({.short10s = 950, .highest = 990}), "950.00 / \u2014 / \u2014 / 990.00 H/s");
    EXPECT_EQ(Format::rateWindows({.short10s = 900'000, .minute = 1'200'000, .highest = 1'250'000}),
              "0.90 / 1.20 / \u2014 / 1.25 MH/s");
    EXPECT_EQ(Format::rateWindows({}), "\u2014 / \u2014 / \u2014 / \u2014 H/s");
}
