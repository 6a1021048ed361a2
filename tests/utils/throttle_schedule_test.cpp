#include "utils/throttle_schedule.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMs = 1'000'000;
constexpr qint64 kSecond = 1'000 * kMs;
constexpr qint64 kTick = 10 * kMs;
constexpr qint64 kRate = 10'000; // speed 1.0: 100 attempts a 10 ms tick
constexpr qint64 kStart = 5 * kSecond;

// Drives a schedule as a worker does, spending every allowance, and keeps the record.
class Ticker {
public:
    explicit Ticker(qint64 rate = kRate) : _rate(rate) { _schedule.start(kStart, rate); }

    qint64 tickAt(qint64 atNs)
    {
        const qint64 allowed = _schedule.allowance(atNs);
        _schedule.spend(allowed);
        _ticks.push_back({atNs, total() + allowed});
        return allowed;
    }

    // A tick with nothing to scan: it asks, and makes nothing.
    void idleTickAt(qint64 atNs) { _schedule.allowance(atNs); }

    void setRate(qint64 atNs, qint64 rate) { _schedule.setRate(atNs, rate); }

    qint64 total() const { return _ticks.empty() ? 0 : _ticks.back().totalAfter; }

    // Between any two ticks, the attempts of the later ones against the nominal count of
    // the time between them (rounded up: attempts are whole). A constant rate only.
    void expectNoStretchAboveTheNominalCount() const
    {
        for (size_t a = 0; a < _ticks.size(); ++a) {
            for (size_t b = a + 1; b < _ticks.size(); ++b) {
                const qint64 made = _ticks[b].totalAfter - _ticks[a].totalAfter;
                const qint64 span = _ticks[b].atNs - _ticks[a].atNs;
                const qint64 nominal = (_rate * span + kSecond - 1) / kSecond;
                ASSERT_LE(made, nominal) << "from " << (_ticks[a].atNs - kStart) / kMs << " ms to "
                                         << (_ticks[b].atNs - kStart) / kMs << " ms";
            }
        }
    }

private:
    struct Tick {
        qint64 atNs;
        qint64 totalAfter;
    };

    ThrottleSchedule _schedule;
    qint64 _rate;
    std::vector<Tick> _ticks;
};

} // namespace

// As long as no tick is more than a second late, however the ticks come, every tick
// brings the total to the schedule's: the rate times the time since the start.
TEST(ThrottleSchedule, EveryTickCatchesUpWithTheScheduleWhateverTheBeat)
{
    const struct {
        const char* name;
        std::vector<qint64> gapsMs; // repeated for 3 s
    } beats[] = {
        {"on time", {10}},
        {"jittered", {7, 13, 9, 11, 10}},
        {"one tick in six 30 ms late", {10, 10, 40, 10, 10, 10}},
        {"late ticks in a row, then a burst", {20, 30, 40, 1, 1, 1, 1, 1}},
        {"slow beat", {25}},
        {"half a second without a tick", {500, 10, 10}},
    };
    for (const auto& beat : beats) {
        Ticker ticker;
        qint64 at = kStart;
        for (size_t i = 0; at < kStart + 3 * kSecond; ++i) {
            at += beat.gapsMs[i % beat.gapsMs.size()] * kMs;
            ticker.tickAt(at);
            ASSERT_EQ(ticker.total(), kRate * (at - kStart) / kSecond)
                << beat.name << " at " << (at - kStart) / kMs << " ms";
        }
        ticker.expectNoStretchAboveTheNominalCount();
    }
}

TEST(ThrottleSchedule, AfterATick30MsLateTheNextTickMakesUpTheMissedAttempts)
{
    Ticker ticker;
    EXPECT_EQ(ticker.tickAt(kStart), 0) << "nothing is due at the start";
    qint64 at = kStart;
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ticker.tickAt(at += kTick), 100) << (at - kStart) / kMs;
    at += 4 * kTick; // the ticks due 10, 20 and 30 ms ago come now, with this one
    EXPECT_EQ(ticker.tickAt(at), 400);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ticker.tickAt(at += kTick), 100) << (at - kStart) / kMs;
    ticker.expectNoStretchAboveTheNominalCount();
}

// Three seconds without a tick, or with ticks that had nothing to scan: one second's
// count is made up at once, the rest never.
TEST(ThrottleSchedule, AStallLongerThanASecondIsMadeUpToOneSecondsCount)
{
    for (const bool idleTicks : {false, true}) {
        Ticker ticker;
        qint64 at = kStart;
        for (int i = 0; i < 100; ++i)
            ticker.tickAt(at += kTick);
        for (int i = 0; i < 300; ++i) {
            at += kTick;
            if (idleTicks)
                ticker.idleTickAt(at);
        }
        EXPECT_EQ(ticker.tickAt(at), kRate) << (idleTicks ? "idle ticks" : "no ticks");
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(ticker.tickAt(at += kTick), 100);
        EXPECT_EQ(ticker.total(), kRate * (at - kStart) / kSecond - 2 * kRate);
        ticker.expectNoStretchAboveTheNominalCount();
    }
}

TEST(ThrottleSchedule, RatesBelowOneAttemptATickAndRateChangesAreExact)
{
    const struct {
        const char* name;
        qint64 firstRate, secondRate; // the rate changes 1.5 s after the start
        qint64 total;                 // 3 s after the start
    } cases[] = {
        {"speed 0.004", 40, 40, 120},
        {"speed 0", 0, 0, 0},
        {"halved", kRate, kRate / 2, 15'000 + 7'500},
        {"doubled", kRate, 2 * kRate, 15'000 + 30'000},
        {"from idle", 0, kRate, 15'000},
        {"to idle", kRate, 0, 15'000},
    };
    for (const auto& c : cases) {
        Ticker ticker(c.firstRate);
        for (qint64 at = kStart + kTick; at <= kStart + 3 * kSecond; at += kTick) {
            if (at == kStart + 1'500 * kMs)
                ticker.setRate(at, c.secondRate);
            const qint64 share = std::max(c.firstRate, c.secondRate) * kTick;
            EXPECT_LE(ticker.tickAt(at), (share + kSecond - 1) / kSecond)
                << c.name << ": a steady beat never makes more than a tick's share";
        }
        EXPECT_EQ(ticker.total(), c.total) << c.name;
    }
}
