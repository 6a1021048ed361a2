#pragma once

#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "support/stored_jobs.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/signal_wait.h"
#include "utils/hash_utils.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

inline const QString kContent = QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc");
inline const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"); // the devnode's
inline const QString kOwner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c");

// A coordinator with its own node, workers and stored jobs, recording all it publishes.
// Its clock runs `clockOffsetMs` ahead of the real one, so a test can put the
// coordinator's "now" a minute past the second its workers hash with.
class Coordinator : public ::testing::Test {
protected:
    void start(const QStringList& nodeArguments, int cores, Clock clock = {})
    {
        awaitTask(storeJobs({}));
        useNode(nodeArguments);
        if (!clock)
            clock = [this] { return QDateTime::currentMSecsSinceEpoch() + clockOffsetMs; };
        // This coordinator's own start-up, not an earlier one's: its stored settings would
        // otherwise set the cores after the test did.
        const qsizetype started = log.lines().filter("Mining service initialized").size();
        service = std::make_unique<MiningService>(nullptr, std::move(clock));
        ASSERT_TRUE(waitUntil([&] { return log.lines().filter("Mining service initialized").size() > started; }));
        service->updateCpuCores(cores);
        QObject::connect(service.get(), &MiningService::jobUpdates,
                         [this](const JobProgress& p) { updates.append(p); });
        QObject::connect(service.get(), &MiningService::jobCompleted,
                         [this](const JobOutcome& o) { completions.append(o); });
    }

    // A fresh node (nothing accepted yet) that the stored settings point at.
    void useNode(const QStringList& nodeArguments)
    {
        node = std::make_unique<DevnodeProcess>(nodeArguments);
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
    }

    void TearDown() override
    {
        // A broadcast still under way holds on to the coordinator: let it end first.
        EXPECT_TRUE(waitUntil([&] { return solutionsFound() == solutionsHandled(); }, 35000));
        if (service)
            service->dispose();
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }))
            << "worker threads outlived the coordinator's jobs";
        EXPECT_TRUE(waitForPreferenceWrites());
        if (service) {
            EXPECT_TRUE(waitUntil([&] { return !service->jobStore().isBusy(); }));
        }
    }

    // Which job ended how, in the order told.
    QList<QPair<QString, JobOutcome::Kind>> told() const
    {
        QList<QPair<QString, JobOutcome::Kind>> out;
        for (const JobOutcome& o : completions)
            out.append({o.jobId, o.kind});
        return out;
    }

    qsizetype solutionsFound() const { return log.lines().filter(QRegularExpression("^Solution found by worker")).size(); }
    qsizetype solutionsHandled() const { return log.lines().filter(QRegularExpression("^Solution handled for job")).size(); }

    MiningService::StartRequest job(const QString& id, qint64 difficulty, qint64 start, qint64 end,
                                    std::optional<double> speed = std::nullopt)
    {
        return {.jobId = id, .content = kContent, .leader = kLeader, .owner = kOwner,
                .height = 1000, .rewardType = "1", .difficulty = difficulty, .startNonce = start,
                .endNonce = end, .speedMultiplier = speed};
    }

    std::optional<MiningJob> stored(const QString& id)
    {
        for (const MiningJob& j : awaitTask(storedJobs())) {
            if (j.id == id)
                return j;
        }
        return std::nullopt;
    }

    // The job has a found ticket, and its broadcast has begun.
    bool solved(const QString& id) const
    {
        const std::optional<MiningJob> running = service->getJobSync(id);
        return running && running->successful;
    }

    // The last job update of a job that satisfies the condition, waited for.
    std::optional<JobProgress> waitForUpdate(const std::function<bool(const JobProgress&)>& condition, int ms = 10000)
    {
        std::optional<JobProgress> found;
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

    static QList<QPair<qint64, qint64>> batches(const JobProgress& update)
    {
        QList<QPair<qint64, qint64>> out;
        for (const JobProgress::Worker& w : update.workers)
            out.append({w.record.currentBatchStart, w.record.currentBatchEnd});
        return out;
    }

    // The workers' batches of the first job update: each worker's initial batch, but
    // for at most the one whose finished batch brought the update, which holds `next`.
    static void expectFirstBatches(const JobProgress& update, const QList<QPair<qint64, qint64>>& initial,
                                   QPair<qint64, qint64> next)
    {
        const QList<QPair<qint64, qint64>> shown = batches(update);
        ASSERT_EQ(shown.size(), initial.size());
        int handedOn = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i] == initial[i])
                continue;
            EXPECT_EQ(shown[i], next) << "worker " << i;
            ++handedOn;
        }
        EXPECT_LE(handedOn, 1);
    }

    static bool hasBatchFrom(const JobProgress& update, qint64 nonce)
    {
        const auto all = batches(update);
        return std::any_of(all.cbegin(), all.cend(), [&](const auto& b) { return b.first >= nonce; });
    }

    LogCapture log;
    qint64 clockOffsetMs = 0;
    std::unique_ptr<DevnodeProcess> node;
    std::unique_ptr<MiningService> service;
    QList<JobProgress> updates;
    QList<JobOutcome> completions;
};
