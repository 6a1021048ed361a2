#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/signal_wait.h"
#include "utils/hash_utils.h"
#include "utils/miner_error.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

const QString kContent = QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc");
const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"); // the devnode's
const QString kOwner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c");

// A coordinator with its own node, workers and stored jobs, recording all it publishes.
class Coordinator : public ::testing::Test {
protected:
    void start(const QStringList& nodeArguments, int cores)
    {
        PreferencesStore::instance().remove("mining_jobs");
        node = std::make_unique<DevnodeProcess>(nodeArguments);
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
        service = std::make_unique<MiningService>();
        ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
        service->updateCpuCores(cores);
        QObject::connect(service.get(), &MiningService::jobUpdates,
                         [this](const QVariantMap& m) { updates.append(m); });
        QObject::connect(service.get(), &MiningService::jobCompleted,
                         [this](const QVariantMap& m) { completions.append(m); });
    }

    void TearDown() override
    {
        if (service)
            service->dispose();
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }))
            << "worker threads outlived the coordinator's jobs";
    }

    MiningService::StartRequest job(const QString& id, qint64 difficulty, qint64 start, qint64 end)
    {
        return {.jobId = id, .content = kContent, .leader = kLeader, .owner = kOwner,
                .height = 1000, .rewardType = "1", .difficulty = difficulty, .startNonce = start,
                .endNonce = end,
                .onUpdate = [this](const QVariantMap& m) { callbackMessages.append(m); }};
    }

    std::optional<MiningJob> stored(const QString& id)
    {
        for (const MiningJob& j : awaitTask(MiningJob::loadAll())) {
            if (j.id == id)
                return j;
        }
        return std::nullopt;
    }

    // The last job update of a job that satisfies the condition, waited for.
    QVariantMap waitForUpdate(const std::function<bool(const QVariantMap&)>& condition, int ms = 10000)
    {
        QVariantMap found;
        waitUntil(
            [&] {
                for (auto it = updates.crbegin(); it != updates.crend(); ++it) {
                    if (condition(*it)) {
                        found = *it;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    static QList<QPair<qint64, qint64>> batches(const QVariantMap& update)
    {
        QList<QPair<qint64, qint64>> out;
        for (const QVariant& w : update.value("workerDetails").toList())
            out.append({w.toMap().value("startNonce").toLongLong(), w.toMap().value("endNonce").toLongLong()});
        return out;
    }

    static bool hasBatchFrom(const QVariantMap& update, qint64 nonce)
    {
        const auto all = batches(update);
        return std::any_of(all.cbegin(), all.cend(), [&](const auto& b) { return b.first >= nonce; });
    }

    LogCapture log;
    std::unique_ptr<DevnodeProcess> node;
    std::unique_ptr<MiningService> service;
    QList<QVariantMap> updates, completions, callbackMessages;
};

} // namespace

TEST_F(Coordinator, FindsATicketThatTheNodeAcceptsAndRecordsIt)
{
    start({"--difficulty", "3"}, 2);
    awaitTask(service->startMining(job("solve", 3, 0, 100'000'000)));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 30000));
    ASSERT_TRUE(node->waitForAcceptedTickets(1));

    const QVariantMap found = completions.first();
    EXPECT_EQ(found.value("status"), "found");
    EXPECT_EQ(found.value("jobId"), "solve");
    const QString hash = found.value("hash").toString();
    EXPECT_TRUE(HashUtils::meetsDifficulty(hash, 3));
    EXPECT_EQ(found.value("foundHash"), hash);
    EXPECT_EQ(found.value("nonce"), found.value("foundNonce"));
    const QVariantMap jobJson = found.value("job").toMap();
    EXPECT_EQ(jobJson.value("id"), "solve");
    EXPECT_EQ(jobJson.value("foundNonce"), found.value("nonce"));
    EXPECT_EQ(jobJson.value("completed"), true);

    const std::optional<MiningJob> record = stored("solve");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->completed);
    EXPECT_TRUE(record->successful);
    EXPECT_TRUE(record->broadcastSuccessful);
    EXPECT_TRUE(record->endTime);
    EXPECT_EQ(record->foundNonce, found.value("nonce").toLongLong());
    EXPECT_EQ(record->broadcastHash, QString::fromStdString(node->acceptedTickets().first()["hash"]));
    EXPECT_EQ(node->acceptedTickets().first()["nonce"], found.value("nonce").toLongLong());

    const QVariantMap last = waitForUpdate([](const QVariantMap& u) { return u.value("isSuccessful").toBool(); });
    EXPECT_EQ(last.value("progress").toDouble(), 1.0);
    EXPECT_FALSE(last.contains("broadcastError"));
    EXPECT_TRUE(log.contains("Solution handled for job solve"));
}

TEST_F(Coordinator, TicketTheNodeRefusesLeavesTheJobSolvedWithTheError)
{
    start({"--difficulty", "12"}, 1);
    awaitTask(service->startMining(job("refused", 2, 0, 100'000'000)));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 30000));
    const QVariantMap last = waitForUpdate([](const QVariantMap& u) { return u.contains("broadcastError"); });
    ASSERT_FALSE(last.isEmpty());
    EXPECT_TRUE(last.value("broadcastError").toString().startsWith("Exception: Node error: "));

    const std::optional<MiningJob> record = stored("refused");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->completed);
    EXPECT_TRUE(record->successful);
    EXPECT_FALSE(record->broadcastSuccessful);
    EXPECT_EQ(record->broadcastError, last.value("broadcastError").toString());
    EXPECT_EQ(completions.first().value("status"), "found");
    EXPECT_TRUE(node->acceptedTickets().isEmpty());
}

TEST_F(Coordinator, SmallRangeStartsOnlyTheWorkersItNeedsAndEndsWhenUsedUp)
{
    start({}, 4);
    awaitTask(service->startMining(job("small", 65, 1000, 15'999)));
    EXPECT_EQ(WorkerIsolate::liveCount(), 2);
    const QVariantMap first = waitForUpdate([](const QVariantMap&) { return true; });
    EXPECT_EQ(batches(first), (QList<QPair<qint64, qint64>>{{1000, 10'999}, {11'000, 15'999}}));

    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 15000));
    EXPECT_EQ(completions, (QList<QVariantMap>{{{"jobId", "small"}, {"status", "completed"},
                                                {"foundNonce", QVariant()}, {"foundHash", QVariant()}}}));
    const auto exhausted = std::count_if(callbackMessages.cbegin(), callbackMessages.cend(), [](const QVariantMap& m) {
        return m.value("message") == "All nonce ranges exhausted without finding a solution";
    });
    EXPECT_EQ(exhausted, 1);
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; })) << "idle workers were kept";
    EXPECT_FALSE(service->getJobSync("small"));

    ASSERT_TRUE(waitUntil([&] { return stored("small") && stored("small")->completed; }));
    const MiningJob record = *stored("small");
    EXPECT_FALSE(record.successful);
    EXPECT_TRUE(record.endTime);
    EXPECT_EQ(record.lastTriedNonce, 15'999);
}

TEST_F(Coordinator, FirstBatchesAfterTheInitialOnesFollowOnAndStopAtTheWindow)
{
    // Four workers, two cores: each batch takes about a second, and the window of
    // 10,000,000 nonces cuts the batch that would cross it.
    start({}, 4);
    awaitTask(service->startMining(job("windows", 65, 9'950'000, 30'000'000)));
    const QVariantMap first = waitForUpdate([](const QVariantMap&) { return true; });
    EXPECT_EQ(batches(first), (QList<QPair<qint64, qint64>>{{9'950'000, 9'959'999}, {9'960'000, 9'969'999},
                                                            {9'970'000, 9'979'999}, {9'980'000, 9'989'999}}));
    const QVariantMap next = waitForUpdate([](const QVariantMap& u) { return hasBatchFrom(u, 9'990'000); }, 15000);
    QList<QPair<qint64, qint64>> later = batches(next);
    std::sort(later.begin(), later.end());
    EXPECT_TRUE(later.contains(QPair<qint64, qint64>{9'990'000, 9'999'999})) << "the window end must cut the batch";
    const QVariantMap crossed = waitForUpdate([](const QVariantMap& u) { return hasBatchFrom(u, 10'000'000); }, 15000);
    EXPECT_TRUE(batches(crossed).contains(QPair<qint64, qint64>{10'000'000, 10'009'999}));
}

TEST_F(Coordinator, PauseHoldsProgressAndStopWhilePausedKeepsTheJobContinuable)
{
    start({}, 1);
    awaitTask(service->startMining(job("paused", 65, 0, 100'000'000)));
    // Wait for a finished batch, so the job's own record has moved on.
    const QVariantMap moved = waitForUpdate([](const QVariantMap& u) { return u.value("currentNonce").toLongLong() >= 10'000; }, 15000);
    ASSERT_FALSE(moved.isEmpty());

    EXPECT_TRUE(awaitTask(service->togglePause("paused")));
    const QVariantMap pausedAt = waitForUpdate([](const QVariantMap&) { return true; });
    const int seen = int(updates.size());
    // Silence can only be shown by waiting for what must not come.
    EXPECT_FALSE(waitUntil([&] { return updates.size() > seen + 1; }, 2500)) << "progress went on while paused";

    EXPECT_TRUE(awaitTask(service->togglePause("paused")));
    const QVariantMap resumed = waitForUpdate([&](const QVariantMap& u) {
        return u.value("currentNonce").toLongLong() > pausedAt.value("currentNonce").toLongLong() + 100;
    });
    EXPECT_FALSE(resumed.isEmpty()) << "no progress after resuming";

    EXPECT_TRUE(awaitTask(service->togglePause("paused")));
    const qint64 lastTried = service->getJobSync("paused")->lastTriedNonce;
    EXPECT_GE(lastTried, 9'999);
    service->stopMining("paused");
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Saved paused state for job paused at nonce %1").arg(lastTried)); }));
    const MiningJob record = *stored("paused");
    EXPECT_FALSE(record.completed);
    EXPECT_EQ(record.lastTriedNonce, lastTried);
    EXPECT_TRUE(completions.isEmpty());
    EXPECT_FALSE(awaitTask(service->togglePause("paused")));
}

TEST_F(Coordinator, StopWhileRunningStoresTheJobEndedWithoutSolution)
{
    start({}, 2);
    awaitTask(service->startMining(job("stopped", 65, 0, 100'000'000)));
    ASSERT_FALSE(waitForUpdate([](const QVariantMap&) { return true; }).isEmpty());
    service->stopMining("stopped");
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions.first().value("status"), "completed");
    ASSERT_TRUE(waitUntil([&] { return stored("stopped")->completed; }));
    EXPECT_FALSE(stored("stopped")->successful);
    EXPECT_TRUE(stored("stopped")->endTime);

    LogCapture quiet;
    service->stopMining("stopped"); // no workers any more: nothing at all
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST_F(Coordinator, ClearAllStopsEveryJobAndEmptiesTheStore)
{
    start({}, 2);
    awaitTask(service->startMining(job("one", 65, 0, 100'000'000)));
    awaitTask(service->startMining(job("two", 65, 0, 100'000'000)));
    EXPECT_EQ(WorkerIsolate::liveCount(), 4);
    awaitTask(service->clearAllJobs());
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    EXPECT_EQ(PreferencesStore::instance().getString("mining_jobs"), "[]");
    EXPECT_TRUE(service->getCurrentlyActiveJobs().isEmpty());
}

TEST_F(Coordinator, ResumedJobRestartsEachWorkerAfterItsOwnNonce)
{
    start({}, 2);
    MiningService::StartRequest resumed = job("resumed", 65, 0, 100'000'000);
    resumed.resumeFromNonce = 1000;
    resumed.workerLastNonces = MiningService::WorkerNonces{{0, 5000}};
    awaitTask(service->startMining(resumed));
    const QVariantMap first = waitForUpdate([](const QVariantMap&) { return true; });
    EXPECT_EQ(batches(first), (QList<QPair<qint64, qint64>>{{5001, 15'000}, {11'000, 20'999}}));
}

TEST_F(Coordinator, SavingStateNeverLowersTheStoredLastTriedNonce)
{
    start({}, 1);
    MiningService::StartRequest resumed = job("saved", 65, 0, 100'000'000);
    resumed.resumeFromNonce = 500'000;
    resumed.workerLastNonces = MiningService::WorkerNonces{{0, 100}}; // restarts far behind
    awaitTask(service->startMining(resumed));
    ASSERT_FALSE(waitForUpdate([](const QVariantMap& u) { return u.value("currentNonce").toLongLong() > 200; }).isEmpty());
    awaitTask(service->saveJobState());
    const MiningJob record = *stored("saved");
    EXPECT_EQ(record.lastTriedNonce, 500'000);
    EXPECT_GT(record.workerLastNonces.value(0), 200);
    EXPECT_FALSE(record.completed);
}

TEST_F(Coordinator, WorkerThatCannotBuildItsTicketEndsTheJobAsFailed)
{
    start({}, 2);
    MiningService::StartRequest broken = job("broken", 3, 0, 100'000);
    broken.leader = "abc";
    awaitTask(service->startMining(broken));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions.first().value("status"), "completed");
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return stored("broken")->completed; }));
    const MiningJob record = *stored("broken");
    EXPECT_FALSE(record.successful);
    EXPECT_TRUE(record.endTime);
    ASSERT_TRUE(record.error);
    EXPECT_TRUE(record.error->startsWith("Exception: Invalid hexadecimal text")) << record.error->toStdString();
}

TEST_F(Coordinator, ReBroadcastSendsAFreshTicketAndKeepsTheJobsProgress)
{
    const MiningJob solved{.id = "solved", .content = kContent, .leader = kLeader, .owner = kOwner,
                           .height = 1000, .rewardType = "0", .difficulty = 1, .startNonce = 0,
                           .endNonce = 100, .startTime = LocalDateTime::now(),
                           .endTime = LocalDateTime::now(), .foundNonce = 42, .foundHash = "00ab",
                           .completed = true, .successful = true, .broadcastError = "Exception: earlier",
                           .lastTriedNonce = 42, .workerLastNonces = {{0, 42}}, .speedMultiplier = 0.5};
    MiningJob unsolved = solved;
    unsolved.id = "unsolved";
    unsolved.completed = false;
    awaitTask(MiningJob::saveAll({solved, unsolved}));
    start({"--difficulty", "0"}, 1);
    awaitTask(MiningJob::saveAll({solved, unsolved})); // start() cleared the store

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    awaitTask(service->reBroadcastTicket("solved"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(node->waitForAcceptedTickets(1));
    EXPECT_EQ(node->acceptedTickets().first()["nonce"], 42);
    const qint64 timestamp = node->acceptedTickets().first()["timestamp"];
    EXPECT_TRUE(timestamp >= before && timestamp <= after) << "not built at the moment of sending";
    MiningJob expected = solved;
    expected.broadcastSuccessful = true;
    expected.broadcastHash = QString::fromStdString(node->acceptedTickets().first()["hash"]);
    expected.broadcastError.reset();
    EXPECT_EQ(*stored("solved"), expected);

    for (const char* id : {"unsolved", "unknown"}) {
        try {
            awaitTask(service->reBroadcastTicket(id));
            ADD_FAILURE() << id << " was broadcast";
        } catch (const MinerError& e) {
            EXPECT_EQ(e.message(), "Cannot re-broadcast: Invalid job state");
        }
    }
}

TEST_F(Coordinator, FailedReBroadcastIsRecordedAndPassedOn)
{
    start({"--fail", "broadcastsupportticket=500"}, 1);
    const MiningJob solved{.id = "solved", .content = kContent, .leader = kLeader, .owner = kOwner,
                           .height = 1000, .rewardType = "1", .difficulty = 1, .startNonce = 0,
                           .endNonce = 100, .startTime = LocalDateTime::now(), .foundNonce = 7,
                           .completed = true, .successful = true, .broadcastSuccessful = true,
                           .broadcastHash = "old", .lastTriedNonce = 7};
    awaitTask(MiningJob::saveAll({solved}));
    EXPECT_THROW(awaitTask(service->reBroadcastTicket("solved")), MinerError);
    const MiningJob record = *stored("solved");
    EXPECT_FALSE(record.broadcastSuccessful);
    EXPECT_EQ(record.broadcastHash, std::nullopt);
    EXPECT_EQ(record.broadcastError, "Exception: Failed to execute broadcastsupportticket: 500");
    EXPECT_EQ(record.lastTriedNonce, 7);
}

TEST_F(Coordinator, SpeedFollowsTheRunningJobAndFallsBackToTheStoredOne)
{
    start({}, 1);
    EXPECT_EQ(awaitTask(service->getJobSpeedMultiplier("nowhere")), 1.0);
    awaitTask(service->updateSpeed("nowhere", 3.0)); // not active: nothing changes
    EXPECT_EQ(awaitTask(service->getJobSpeedMultiplier("nowhere")), 1.0);

    MiningService::StartRequest fast = job("fast", 65, 0, 100'000'000);
    fast.speedMultiplier = 2.5;
    awaitTask(service->startMining(fast));
    EXPECT_EQ(awaitTask(service->getJobSpeedMultiplier("fast")), 2.5);
    awaitTask(service->updateSpeed("fast", 0.5));
    EXPECT_EQ(stored("fast")->speedMultiplier, 0.5);

    MiningJob storedOnly = *stored("fast");
    storedOnly.id = "stored-only";
    storedOnly.speedMultiplier = 4.0;
    awaitTask(MiningJob::saveAll({storedOnly}));
    EXPECT_EQ(awaitTask(MiningService().getJobSpeedMultiplier("stored-only")), 4.0);
}

TEST_F(Coordinator, RatesCountEveryAttemptEvenWhenBatchesEndBetweenReports)
{
    // At five times the speed a worker finishes a batch every 0.2 s, so its own count,
    // which restarts with every batch, would read a fraction of the real rate.
    start({}, 1);
    MiningService::StartRequest fast = job("fast", 65, 0, 100'000'000);
    fast.speedMultiplier = 5.0;
    awaitTask(service->startMining(fast));
    const QVariantMap update = waitForUpdate([](const QVariantMap& u) {
        return u.value("currentNonce").toLongLong() > 60'000 && u.value("hashRate").toDouble() > 0;
    }, 15000);
    ASSERT_FALSE(update.isEmpty());
    EXPECT_GT(update.value("hashRate").toDouble(), 15'000.0)
        << "nominal is 50,000 attempts per second; a per-batch count cannot exceed 10,000";
    const double remaining = update.value("remainingTime").toDouble();
    const double expected = double(100'000'000 - update.value("currentNonce").toLongLong()) / update.value("hashRate").toDouble();
    EXPECT_NEAR(remaining, expected, 1.0) << "remaining time is in seconds";
}
