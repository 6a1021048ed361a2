// The miner's own binary on the test display, set to mine at full speed while the computer
// is idle: its job goes to full speed two seconds after the last input, and back to gentle
// within a second of the next key, time after time. (On the bus and the display: the
// binary keeps its master key in the session's keyring, and the test's keys reset the
// display's idle time, which another test's input would do too.)
#include "interrupted_profile.h"
#include "miner_process.h"
#include "services/mining_policy_service.h"
#include "services/mining_worker_isolate.h"
#include "support/signal_wait.h"
#include "support/test_display.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using Clock = Miner::Clock;

constexpr int kCores = 2;
const QString kJobId = QStringLiteral("1765000000000");
constexpr int kCycles = 5;
constexpr int kIdleAfterSeconds = 2;
constexpr int kMostGentleAfterKeyMs = 1000;
// The idle time is looked at twice a second; the rest is slack for a busy machine.
constexpr int kMostFullAfterKeyMs = kIdleAfterSeconds * 1000 + MiningPolicyService::kIdleLookMs + 500;
// How long each cycle leaves the computer alone at full speed before the next key: a
// quarter second longer each time, so the keys come at different moments of the looks.
constexpr int kFullForMs = 1500;
constexpr int kFullForLongerMs = 250;
// The most a gentle job may make, at the planted job's speed of 1.0x on every core.
constexpr double kGentleMostPerSecond =
    kCores * MiningWorkerIsolate::kAttemptsPerTickAtFullSpeed * 1000.0 / MiningWorkerIsolate::kTickMs;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A change of power the miner told: the policy's decision ("Mining policy: full speed · …"),
// or a worker's switch, with the attempts it had made by then.
struct PowerChange {
    Clock::time_point heardAt;
    bool full = false;
    std::optional<int> worker; // none: the policy's
    qint64 attempts = 0;
};

std::optional<PowerChange> powerChange(const Miner::Line& line)
{
    static const QRegularExpression policy(QStringLiteral(": Mining policy: (full speed|gentle)"));
    static const QRegularExpression worker(QStringLiteral(": Worker (\\d+) mines (at full speed|gently) after (\\d+) attempts$"));
    if (const QRegularExpressionMatch m = policy.match(line.text); m.hasMatch())
        return PowerChange{line.heardAt, m.captured(1) == "full speed", std::nullopt, 0};
    if (const QRegularExpressionMatch m = worker.match(line.text); m.hasMatch())
        return PowerChange{line.heardAt, m.captured(2) == "at full speed", m.captured(1).toInt(), m.captured(3).toLongLong()};
    return std::nullopt;
}

// The policy's first decision for `full` told after `from`, and every worker's first
// switch to it: none until all of them have been heard.
struct Switch {
    Clock::time_point decided;
    QMap<int, PowerChange> workers;
};

std::optional<Switch> switchAfter(Miner& miner, Clock::time_point from, bool full)
{
    std::optional<Clock::time_point> decided;
    QMap<int, PowerChange> workers;
    for (const Miner::Line& line : miner.lines()) {
        const std::optional<PowerChange> change = powerChange(line);
        if (!change || change->heardAt < from || change->full != full)
            continue;
        if (!change->worker && !decided)
            decided = change->heardAt;
        else if (change->worker && !workers.contains(*change->worker))
            workers.insert(*change->worker, *change);
    }
    if (!decided || workers.size() < kCores)
        return std::nullopt;
    return Switch{*decided, workers};
}

std::optional<Switch> awaitSwitch(Miner& miner, Clock::time_point from, bool full, int timeoutMs)
{
    std::optional<Switch> heard;
    waitUntil([&] { return (heard = switchAfter(miner, from, full)).has_value(); }, timeoutMs);
    return heard;
}

// When a key was pressed: between the moments the test asked for it and was told it was done.
struct KeyPress {
    Clock::time_point asked;
    Clock::time_point done;
};

KeyPress pressAKey(const QByteArray& display)
{
    KeyPress press{Clock::now(), {}};
    pressShift(display);
    press.done = Clock::now();
    return press;
}

// The job's attempts a second between two switches: each worker's, added up.
double rateBetween(const Switch& from, const Switch& to)
{
    double perSecond = 0;
    for (auto it = from.workers.cbegin(); it != from.workers.cend(); ++it) {
        const PowerChange& until = to.workers.value(it.key());
        perSecond += double(until.attempts - it->attempts) / (msBetween(it->heardAt, until.heardAt) / 1000.0);
    }
    return perSecond;
}

// Whether anything told of a gentle power after `from`.
bool wentGentleAfter(Miner& miner, Clock::time_point from)
{
    for (const Miner::Line& line : miner.lines()) {
        const std::optional<PowerChange> change = powerChange(line);
        if (change && change->heardAt > from && !change->full)
            return true;
    }
    return false;
}

// The latest moment any of a switch's lines was heard.
Clock::time_point lastHeard(const Switch& heard)
{
    Clock::time_point last = heard.decided;
    for (const PowerChange& change : heard.workers)
        last = std::max(last, change.heardAt);
    return last;
}

} // namespace

TEST(MinerBinaryOnTheBusAndDisplay, MinesAtFullSpeedTwoSecondsAfterTheLastInputAndGentlyWithinASecondOfAKey)
{
    if (qEnvironmentVariableIsSet("QUORIX_ON_DISPLAY"))
        GTEST_SKIP() << "the miner runs on the display either way";
    const std::optional<QByteArray> display = testDisplay();
    if (!display)
        GTEST_SKIP() << "QUORIX_TEST_DISPLAY is not set: run inside scripts/with-display";
    QTemporaryDir config;
    const InterruptedProfile profile(config.path(), {kJobId}, kCores, [](PreferencesStore& preferences) {
        preferences.setString("mining_power", "when_idle");
        preferences.setInt("idle_after_seconds", kIdleAfterSeconds);
    });
    Miner miner(config.path(), {.onTestDisplay = true});
    ASSERT_TRUE(waitUntil([&] {
        return miner.said().contains(QStringLiteral("Creating %1 workers for job %2").arg(kCores).arg(kJobId));
    }, 60'000)) << miner.said().toStdString();
    ASSERT_TRUE(miner.said().contains("The desktop tells its idle time through the X11 screen saver extension"))
        << miner.said().toStdString();

    // Whatever the display's idle time was, it starts again at this key: full speed comes
    // two seconds later (a decision already under way as the key came is passed over).
    KeyPress key = pressAKey(*display);
    std::optional<Switch> full = awaitSwitch(miner, key.asked + std::chrono::seconds(kIdleAfterSeconds), true, 10'000);
    ASSERT_TRUE(full.has_value()) << "never at full speed:\n" << miner.said().toStdString();
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(QStringLiteral("cycle %1").arg(cycle).toStdString());
        // Left alone, it stays at full speed; then the user comes back.
        const int fullForMs = kFullForMs + (cycle - 1) * kFullForLongerMs;
        EXPECT_FALSE(waitUntil([&] { return wentGentleAfter(miner, full->decided); }, fullForMs))
            << "went gentle without input";
        key = pressAKey(*display);
        const std::optional<Switch> gentle = awaitSwitch(miner, key.asked, false, 10'000);
        ASSERT_TRUE(gentle.has_value()) << "never gentle again:\n" << miner.said().toStdString();
        const double fallsAfterMs = msBetween(key.asked, lastHeard(*gentle));
        EXPECT_LE(fallsAfterMs, kMostGentleAfterKeyMs);
        const double fullPerSecond = rateBetween(*full, *gentle);
        EXPECT_GT(fullPerSecond, 2 * kGentleMostPerSecond) << "no faster than gentle";

        full = awaitSwitch(miner, key.asked, true, 10'000);
        ASSERT_TRUE(full.has_value()) << "never at full speed again:\n" << miner.said().toStdString();
        EXPECT_GE(msBetween(key.asked, full->decided), kIdleAfterSeconds * 1000.0) << "full speed before the computer was idle";
        const double risesAfterMs = msBetween(key.done, lastHeard(*full));
        EXPECT_LE(risesAfterMs, kMostFullAfterKeyMs);
        const double gentlePerSecond = rateBetween(*gentle, *full);
        EXPECT_GT(gentlePerSecond, 0.0) << "the job stopped while gentle";
        EXPECT_LE(gentlePerSecond, kGentleMostPerSecond * 1.05) << "faster than gentle";
        std::printf("cycle %d: full speed at %.0f attempts/s, gentle %.0f ms after a key; gentle at %.0f attempts/s, "
                    "full speed again %.0f ms after it\n",
                    cycle, fullPerSecond, fallsAfterMs, gentlePerSecond, risesAfterMs);
    }
    std::fflush(stdout);
}
