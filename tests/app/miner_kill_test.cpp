// The miner's own binary killed (SIGKILL) at random moments while a job mines, and
// started again after each kill.
#include "crashed_profile.h"
#include "miner_process.h"
#include "services/mining_worker_isolate.h"
#include "support/signal_wait.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using Clock = Miner::Clock;

const QString kJobId = CrashedProfile::kJobId;
constexpr int kCores = 2;
constexpr int kKills = 20;
// The most mining a crash may cost, in seconds of the job's own work.
constexpr double kMostSecondsLost = 12.0;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The furthest worker's nonce: the current nonce the job's card shows.
qint64 furthest(const MiningJob& job)
{
    qint64 nonce = job.lastTriedNonce;
    for (const qint64 worker : job.workerLastNonces)
        nonce = std::max(nonce, worker);
    return nonce;
}

// What a progress store told in the log once it was written: the stored nonce, and the
// current nonce that the job's card showed at that moment.
struct SavedProgress {
    Clock::time_point heardAt;
    qint64 stored = 0;
    qint64 shown = 0;
};

std::optional<SavedProgress> savedProgress(const Miner::Line& line)
{
    static const QRegularExpression saved(
        QStringLiteral("Saved progress of job %1 at nonce (\\d+) \\(current nonce (\\d+); ").arg(kJobId));
    const QRegularExpressionMatch match = saved.match(line.text);
    if (!match.hasMatch())
        return std::nullopt;
    return SavedProgress{line.heardAt, match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

// When the miner logged that line (after the log's category).
std::optional<Clock::time_point> heardAt(Miner& miner, const QString& text)
{
    for (const Miner::Line& line : miner.lines()) {
        if (line.text.endsWith(": " + text))
            return line.heardAt;
    }
    return std::nullopt;
}

// When the miner, started on the profile, began mining the job on its cores; none when
// it never does. Fails the test when it did not take the job up as interrupted where the
// store had it.
std::optional<Clock::time_point> minesFrom(Miner& miner, const MiningJob& stored)
{
    const QString mining = QStringLiteral("Creating %1 workers for job %2").arg(kCores).arg(kJobId);
    if (!waitUntil([&] { return heardAt(miner, mining).has_value(); }, 60000)) {
        ADD_FAILURE() << "the workers never started:\n" << miner.said().toStdString();
        return std::nullopt;
    }
    const QString resumed = QStringLiteral("Resuming interrupted job %1 at nonce %2").arg(kJobId).arg(stored.lastTriedNonce);
    EXPECT_TRUE(heardAt(miner, resumed).has_value())
        << "not taken up as interrupted at nonce " << stored.lastTriedNonce << ":\n" << miner.said().toStdString();
    return heardAt(miner, mining);
}

// What the miner told of its progress stores, until it was killed.
QList<SavedProgress> savesTold(Miner& miner, Clock::time_point killedAt)
{
    QList<SavedProgress> saves;
    for (const Miner::Line& line : miner.lines()) {
        if (std::optional<SavedProgress> saved = savedProgress(line)) {
            saved->heardAt = std::min(saved->heardAt, killedAt); // said before it died, heard after
            saves.append(*saved);
        }
    }
    return saves;
}

// The work a kill cost, in seconds of the job's own mining: the current nonce its card
// showed at the kill lay past that of the last store it told of (or of its start, when
// none) by the time since; the stored nonce lies below that by the slower workers' lag.
class LostWork {
public:
    double seconds(const MiningJob& before, Clock::time_point miningFrom, const QList<SavedProgress>& saves,
                   Clock::time_point killedAt, const MiningJob& after)
    {
        SavedProgress last{.heardAt = miningFrom, .stored = before.lastTriedNonce, .shown = furthest(before)};
        for (const SavedProgress& saved : saves) {
            EXPECT_GE(saved.stored, last.stored) << "a store went back";
            last = saved;
        }
        EXPECT_GE(after.lastTriedNonce, last.stored) << "progress told as stored was lost";
        if (last.heardAt > miningFrom && last.shown > furthest(before))
            _noncesPerSecond = double(last.shown - furthest(before)) / secondsBetween(miningFrom, last.heardAt);
        return secondsBetween(last.heardAt, killedAt) + double(last.shown - after.lastTriedNonce) / _noncesPerSecond;
    }

private:
    // Of all workers, from what the stores told; at full speed until the first store.
    double _noncesPerSecond =
        kCores * MiningWorkerIsolate::kAttemptsPerTickAtFullSpeed * 1000.0 / MiningWorkerIsolate::kTickMs;
};

// Every nonce below the stored lastTriedNonce has been tried. Batches go out in order,
// window after window, without gaps, and each worker scans its batch in order; a
// continued worker picks up right after its own stored nonce. So what is untried at any
// moment is the rest of each worker's batch after its last nonce, and everything not yet
// handed out, which lies past all of them: every nonce below the stored one is tried
// exactly when that nonce is at most one past every worker's. And no worker goes back.
void expectNothingUntriedBelowTheStoredNonce(const MiningJob& before, const MiningJob& after)
{
    if (!after.workerLastNonces.isEmpty()) {
        EXPECT_EQ(after.workerLastNonces.keys(), QList<int>({0, 1})) << "the job has two workers";
    }
    for (auto it = after.workerLastNonces.cbegin(); it != after.workerLastNonces.cend(); ++it) {
        EXPECT_LE(after.lastTriedNonce, it.value() + 1)
            << "stored nonce " << after.lastTriedNonce << " passes worker " << it.key() << "'s last nonce " << it.value();
        if (before.workerLastNonces.contains(it.key())) {
            EXPECT_GE(it.value(), before.workerLastNonces.value(it.key())) << "worker " << it.key() << " went back";
        }
    }
    EXPECT_GE(after.lastTriedNonce, before.lastTriedNonce);
}

} // namespace

// Kill the miner at twenty random moments of a mining job (the seed is printed; set
// QUORIX_KILL_SEED to replay). After each kill, the store is at most twelve seconds of
// work behind what the miner showed, holds no untried nonce below its progress, and
// still lists the job as interrupted; the next start resumes it and mines on from there.
TEST(MinerBinaryKilledOnTheBus, ProgressSurvivesKillsAtRandomMomentsAndTheNextStartGoesOnFromIt)
{
    if (qEnvironmentVariableIsSet("QUORIX_ON_DISPLAY"))
        GTEST_SKIP() << "the miner runs offscreen either way";
    const quint32 seed = qEnvironmentVariableIsSet("QUORIX_KILL_SEED") ? qEnvironmentVariable("QUORIX_KILL_SEED").toUInt()
                                                                       : QRandomGenerator::global()->generate();
    std::printf("kill moments from seed %u\n", seed);
    QRandomGenerator random(seed);
    QTemporaryDir config;
    const CrashedProfile profile(config.path(), kCores);
    MiningJob before = *profile.job();
    LostWork lost;

    for (int kill = 1; kill <= kKills; ++kill) {
        // Half a second to 25 s, mostly short (6.6 s on average, so twenty kills take about
        // three minutes); about a quarter last past a progress store, a few past two.
        const double share = random.generateDouble();
        const int delayMs = 500 + int(24'500 * share * share * share);
        SCOPED_TRACE(QStringLiteral("seed %1, kill %2 after %3 ms").arg(seed).arg(kill).arg(delayMs).toStdString());

        Miner miner(config.path());
        const std::optional<Clock::time_point> miningFrom = minesFrom(miner, before);
        ASSERT_TRUE(miningFrom.has_value());
        QTest::qWait(delayMs);
        const Clock::time_point killedAt = Clock::now();
        miner.process.kill();
        ASSERT_TRUE(miner.process.waitForFinished(10000));
        const std::optional<MiningJob> after = profile.job();
        ASSERT_TRUE(after.has_value()) << "the job went from the store";
        EXPECT_FALSE(after->completed);

        const double secondsLost = lost.seconds(before, *miningFrom, savesTold(miner, killedAt), killedAt, *after);
        EXPECT_LE(secondsLost, kMostSecondsLost) << "stored nonce " << after->lastTriedNonce;
        std::printf("kill %d after %d ms: stored nonce %lld, %.1f s of work lost\n", kill, delayMs,
                    static_cast<long long>(after->lastTriedNonce), secondsLost);
        expectNothingUntriedBelowTheStoredNonce(before, *after);
        // The next start takes it for interrupted (minesFrom checks that it takes it up).
        EXPECT_EQ(profile.interrupted(), QStringList{kJobId});
        before = *after;
    }

    Miner miner(config.path());
    ASSERT_TRUE(minesFrom(miner, before).has_value());
    EXPECT_TRUE(waitUntil([&] {
        const QList<Miner::Line>& lines = miner.lines();
        return std::any_of(lines.cbegin(), lines.cend(), [&](const Miner::Line& line) {
            const std::optional<SavedProgress> saved = savedProgress(line);
            return saved && saved->stored > before.lastTriedNonce;
        });
    }, 30000)) << "the resumed job's stored progress never moved past " << before.lastTriedNonce;
    miner.process.kill();
    ASSERT_TRUE(miner.process.waitForFinished(10000));
    EXPECT_GT(profile.job().value_or(before).lastTriedNonce, before.lastTriedNonce);
}
