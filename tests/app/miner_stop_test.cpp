// The miner's own binary asked to stop by the system (a log-out, a shut-down, systemctl or
// a container stop send SIGTERM; a terminal SIGINT or SIGHUP) while two jobs mine.
#include "app/miner_app.h"
#include "interrupted_profile.h"
#include "support/signal_wait.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>

namespace {

using Clock = Miner::Clock;

const QStringList kJobIds{QStringLiteral("1765000000001"), QStringLiteral("1765000000002")};
constexpr int kCores = 2;
// The most work a stop may cost a job: what its card showed, less what is stored.
constexpr double kMostSecondsBehind = 1.0;

struct Stop {
    int signal;
    const char* name;
    int exitCode; // 128 + the signal, as shells report it
};

// Twenty of the stops that log-outs and shut-downs send, then one of each other kind.
QList<Stop> stops()
{
    QList<Stop> all(20, Stop{SIGTERM, "SIGTERM", 143});
    all.append({SIGINT, "SIGINT", 130});
    all.append({SIGHUP, "SIGHUP", 129});
    return all;
}

// What the miner told once it had stored a job it interrupted: the stored nonce, and
// the current nonce that the job's card showed at that moment.
struct Interrupted {
    qint64 stored = 0;
    qint64 shown = 0;
};

std::optional<Interrupted> interruptedAsTold(Miner& miner, const QString& jobId)
{
    const QRegularExpression told(
        QStringLiteral("Saved interrupted job %1 at nonce (\\d+) \\(current nonce (\\d+)\\)").arg(jobId));
    for (const Miner::Line& line : miner.lines()) {
        const QRegularExpressionMatch match = told.match(line.text);
        if (match.hasMatch())
            return Interrupted{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
    }
    return std::nullopt;
}

// The X window of that title the display shows, if any.
std::optional<QString> shownWindow(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", QRegularExpression::escape(title)});
    if (!search.waitForFinished(5000) || search.exitCode() != 0)
        return std::nullopt;
    const QStringList found = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

} // namespace

// At random moments of two jobs' mining (the seed is printed; set QUORIX_STOP_SEED to
// replay), the system asks the miner to stop. It ends as a quit does, without asking: each
// job is stored at most a second of its own work behind what its card showed, both are
// listed as interrupted, and the next start resumes them from there.
TEST(MinerBinaryStoppedOnTheBus, AStopSignalStoresTheRunningJobsAsShownAndTheNextStartResumesThem)
{
    if (qEnvironmentVariableIsSet("QUORIX_ON_DISPLAY"))
        GTEST_SKIP() << "the miner runs offscreen either way";
    const quint32 seed = qEnvironmentVariableIsSet("QUORIX_STOP_SEED") ? qEnvironmentVariable("QUORIX_STOP_SEED").toUInt()
                                                                       : QRandomGenerator::global()->generate();
    std::printf("stop moments from seed %u\n", seed);
    QRandomGenerator random(seed);
    QTemporaryDir config;
    const InterruptedProfile profile(config.path(), kJobIds, kCores);
    std::map<QString, MiningJob> before;
    for (const QString& id : kJobIds)
        before.emplace(id, *profile.job(id));

    const QList<Stop> all = stops();
    for (qsizetype run = 0; run < all.size(); ++run) {
        const Stop& stop = all[run];
        // Past the workers' first reports (a second), so the cards show progress.
        const int delayMs = 1500 + int(random.bounded(1000));
        SCOPED_TRACE(QStringLiteral("seed %1, run %2: %3 after %4 ms").arg(seed).arg(run + 1).arg(stop.name).arg(delayMs).toStdString());

        Miner miner(config.path());
        std::map<QString, Clock::time_point> miningFrom;
        for (const QString& id : kJobIds) {
            const std::optional<Clock::time_point> from = minesFrom(miner, before.at(id), kCores);
            ASSERT_TRUE(from.has_value());
            miningFrom.emplace(id, *from);
        }
        QTest::qWait(delayMs);
        const Clock::time_point signalledAt = Clock::now();
        ASSERT_EQ(::kill(pid_t(miner.process.processId()), stop.signal), 0);
        ASSERT_TRUE(miner.process.waitForFinished(10000)) << "it did not end";
        const double endedAfter = secondsBetween(signalledAt, Clock::now());
        EXPECT_EQ(miner.process.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(miner.process.exitCode(), stop.exitCode);

        std::printf("run %lld, %s after %d ms: ended in %.2f s;", static_cast<long long>(run + 1), stop.name, delayMs,
                    endedAfter);
        for (const QString& id : kJobIds) {
            const MiningJob after = profile.job(id).value_or(before.at(id));
            const std::optional<Interrupted> told = interruptedAsTold(miner, id);
            EXPECT_TRUE(told.has_value()) << "job " << id.toStdString() << " was not stored as interrupted:\n"
                                          << miner.said().toStdString();
            const Interrupted interrupted = told.value_or(Interrupted{before.at(id).lastTriedNonce, furthestNonce(after)});
            EXPECT_EQ(after.lastTriedNonce, interrupted.stored) << "what was told as stored is not what is stored";
            EXPECT_FALSE(after.completed);
            EXPECT_GE(after.lastTriedNonce, before.at(id).lastTriedNonce) << "the stored progress went back";
            // Each job's own pace over this run, from what its card showed: a card that
            // showed nothing new (a starved worker) has nothing new to lose.
            const qint64 moved = interrupted.shown - furthestNonce(before.at(id));
            const double secondsPerNonce = moved > 0 ? secondsBetween(miningFrom.at(id), signalledAt) / double(moved) : 0.0;
            // Each worker goes on from its own stored nonce; below the least of them
            // everything is tried.
            const double behind = double(interrupted.shown - furthestNonce(after)) * secondsPerNonce;
            EXPECT_LE(behind, kMostSecondsBehind) << "job " << id.toStdString() << " stored up to " << furthestNonce(after)
                                                  << ", shown at " << interrupted.shown;
            std::printf(" job %s shown at %lld, stored up to %lld (%.3f s behind), every nonce below %lld (%.3f s);",
                        qPrintable(id.right(1)), static_cast<long long>(interrupted.shown),
                        static_cast<long long>(furthestNonce(after)), behind, static_cast<long long>(after.lastTriedNonce),
                        double(interrupted.shown - after.lastTriedNonce) * secondsPerNonce);
            before.insert_or_assign(id, after);
        }
        std::printf("\n");
        EXPECT_EQ(sorted(profile.interrupted()), kJobIds);
    }

    // The last stop's jobs are taken up where it stored them (minesFrom checks that).
    Miner miner(config.path());
    for (const QString& id : kJobIds)
        EXPECT_TRUE(minesFrom(miner, before.at(id), kCores).has_value());
}

// A quit asked from the window waits on the user's answer; a stop signal that comes while
// the question is open does not: the miner ends, both jobs stored as interrupted.
TEST(MinerBinaryStoppedOnTheBus, AStopSignalDoesNotWaitOnTheQuitQuestion)
{
    if (!qEnvironmentVariableIsSet("QUORIX_ON_DISPLAY"))
        GTEST_SKIP() << "the question is asked through the keyboard of the X display, in the xcb run";
    QTemporaryDir config;
    const InterruptedProfile profile(config.path(), kJobIds, kCores);
    Miner miner(config.path(), {.onTestDisplay = true});
    for (const QString& id : kJobIds)
        ASSERT_TRUE(minesFrom(miner, *profile.job(id), kCores).has_value());
    std::optional<QString> window;
    ASSERT_TRUE(waitUntil([&] { return (window = shownWindow(QString::fromLatin1(MinerApp::kTitle))).has_value(); }))
        << miner.said().toStdString();
    ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", "--sync", *window, "key", "ctrl+q"}), 0);
    ASSERT_TRUE(waitUntil([&] { return shownWindow(QStringLiteral("Stop mining and quit?")).has_value(); }))
        << miner.said().toStdString();

    ASSERT_EQ(::kill(pid_t(miner.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(miner.process.waitForFinished(10000)) << "it waited on the question";
    EXPECT_EQ(miner.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(miner.process.exitCode(), 143);
    for (const QString& id : kJobIds) {
        EXPECT_TRUE(interruptedAsTold(miner, id).has_value()) << miner.said().toStdString();
    }
    EXPECT_EQ(sorted(profile.interrupted()), kJobIds);
}
