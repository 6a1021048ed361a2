/*
 * Runs executeBackgroundTask() by itself, through the dispatcher given to a scheduler, and over a
 * stored job list with a coordinator. The captured log is the main evidence: a run opens with the
 * two wake lock lines and ends with its release, and what the task did stands between them. Tests
 * on jobs store the list first, then call startCoordinator(), then run(), and read
 * linesOfTheTask().
 */
#include "support/stored_jobs.h"
#include "support/recording_scheduler.h"

#include "platform/preferences_store.h"
#include "services/callback_dispatcher.h"
#include "services/mining_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/signal_wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QStringList kWakeLockTaken{"SafeWakelock: Background context set to true",
                                 "Wakelock enable request ignored - functionality is disabled"};
const QString kWakeLockReleased = QStringLiteral("Wakelock disable request ignored - functionality is disabled");
// Three lines, two for taking and one for releasing. Comparing the whole log with them shows that
// the handler logged no work of its own.
const QStringList kWakeLockOnly = kWakeLockTaken + QStringList{kWakeLockReleased};
const QVariantMap kCompletionData{{"title", "Solution Found!"}, {"message", "Solution found for job 1"}};

// Nothing here may reach the coordinator or wait: a handler that did would create the
// application's coordinator, or sit out the whole 600-second delay and time out.
TEST(BackgroundTaskHandler, TasksWithNothingToDoAnswerAtOnce)
{
    struct Case {
        QString taskName;
        std::optional<QVariantMap> inputData;
    };
    // A missing map, a map without its message and an unknown task name are all answered with
    // true, so none of them counts as a failure.
    const Case cases[] = {
        {"foregroundServiceTask", std::nullopt},
        {"foregroundServiceTask", kCompletionData},
        {"aTaskOfAnotherVersion", kCompletionData},
        {"completionNotificationTask", std::nullopt},
        {"completionNotificationTask", QVariantMap{{"title", "Solution Found!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taskName.toStdString() + (c.inputData ? " with data" : " without data"));
        LogCapture log;
        EXPECT_TRUE(awaitTask(executeBackgroundTask(c.taskName, c.inputData), 2000));
        EXPECT_EQ(log.lines(), kWakeLockOnly);
    }
}

TEST(BackgroundTaskHandler, DispatcherHandsTheHandlerToTheScheduler)
{
    RecordingScheduler scheduler;
    callbackDispatcher();
    ASSERT_TRUE(scheduler.dispatcher);
    // Created after callbackDispatcher(), so lines written while registering are not mistaken for
    // the task's.
    LogCapture log;
    EXPECT_TRUE(awaitTask(scheduler.dispatcher("foregroundServiceTask", std::nullopt)));
    EXPECT_EQ(log.lines(), kWakeLockOnly);
}

// Tasks that reach a coordinator of their own, over the stored job list.
class BackgroundTaskOnJobs : public ::testing::Test {
protected:
    void SetUp() override { awaitTask(storeJobs({})); }

    void TearDown() override
    {
        // The order matters: the jobs are stopped, then the worker threads, the preference writes
        // and the job store are waited for, and the coordinator is destroyed after the last check
        // that reads it. Emptying the stored list comes last, so a late write cannot put jobs back
        // for the next test.
        if (coordinator)
            coordinator->dispose();
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }))
            << "worker threads outlived the coordinator's jobs";
        EXPECT_TRUE(waitForPreferenceWrites());
        if (coordinator) {
            EXPECT_TRUE(waitUntil([&] { return !coordinator->jobStore().isBusy(); }));
        }
        coordinator.reset();
        awaitTask(storeJobs({}));
    }

    void startCoordinator()
    {
        coordinator = std::make_unique<MiningService>();
        ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
        // One core gives each restarted job one worker, which the "Creating 1 workers" lines and
        // the worker counts rely on. It is set after start-up has finished, because the stored
        // settings loaded there would replace it.
        coordinator->updateCpuCores(1);
        // Start-up lines end here; linesOfTheTask() returns what follows and does not move the
        // mark.
        _seen = log.lines().size();
    }

    bool run(const QString& taskName, const std::optional<QVariantMap>& inputData)
    {
        // The short delay replaces the long one, and handing over the fixture's coordinator lets
        // the test look at the jobs after the task has returned.
        return awaitTask(executeBackgroundTask(
            taskName, inputData, {.completionDelay = std::chrono::milliseconds(5), .coordinator = coordinator.get()}));
    }

    QStringList linesOfTheTask() const { return log.lines().mid(_seen); }

    static MiningJob storedJob(const QString& id, qint64 lastTried, QMap<int, qint64> workerNonces = {},
                               std::optional<double> speed = std::nullopt)
    {
        // Difficulty 64 asks for an all-zero hash: the restarted jobs never end on their own.
        return MiningJob{.id = id, .content = QString(64, 'c'), .leader = QString(40, 'a'),
                         .owner = QString(40, 'b'), .height = 1000, .rewardType = "1",
                         .difficulty = 64, .startNonce = 0, .endNonce = 9'000'000'000,
                         .startTime = LocalDateTime::now(), .lastTriedNonce = lastTried,
                         .workerLastNonces = workerNonces, .speedMultiplier = speed};
    }

    LogCapture log;
    std::unique_ptr<MiningService> coordinator;

private:
    qsizetype _seen = 0;
};

TEST_F(BackgroundTaskOnJobs, CompletionTaskSavesTheJobStateAfterItsDelay)
{
    startCoordinator();
    EXPECT_TRUE(run("completionNotificationTask", kCompletionData));
    // The saving line has to fall between taking and releasing the wake lock, so the lock is still
    // held while the state is saved.
    const QStringList expected =
        kWakeLockTaken + QStringList{"Saving state for all active and completed jobs", kWakeLockReleased};
    EXPECT_EQ(linesOfTheTask(), expected);
}

TEST_F(BackgroundTaskOnJobs, MiningTaskRestartsActiveJobsWhereTheyStood)
{
    const MiningJob finished = storedJob("job-done", 500).copyWith({.completed = true});
    // job-a brings a nonce for worker 0 and a speed, job-b just its last tried nonce.
    // 3,000,000,000 is above 2,147,483,647, so a resume point squeezed into a signed 32-bit
    // integer would show up as well.
    awaitTask(storeJobs({storedJob("job-a", 7'000'000, {{0, 7'000'000}}, 0.5), finished,
                                  storedJob("job-b", 3'000'000'000)}));
    startCoordinator();

    EXPECT_TRUE(run("backgroundMiningTask", std::nullopt));

    const auto a = coordinator->getJobSync("job-a");
    const auto b = coordinator->getJobSync("job-b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(coordinator->getJobSync("job-done"));
    EXPECT_EQ(a->workerLastNonces, (QMap<int, qint64>{{0, 7'000'000}}));
    EXPECT_GE(b->lastTriedNonce, 3'000'000'000) << "job-b started over instead of resuming";
    EXPECT_EQ(awaitTask(coordinator->getJobSpeedMultiplier("job-a")), 0.5);
    // No speed was stored for job-b, so it runs at the default of 1.0.
    EXPECT_EQ(awaitTask(coordinator->getJobSpeedMultiplier("job-b")), 1.0);
    EXPECT_EQ(coordinator->getActiveWorkerCount("job-a"), 1);
    EXPECT_EQ(coordinator->getActiveWorkerCount("job-b"), 1);
    QStringList restartOrder; // the store's order, which is not the order saved
    for (const MiningJob& job : awaitTask(coordinator->getActiveJobs()))
        restartOrder.append("Creating 1 workers for job " + job.id);
    const QStringList lines = linesOfTheTask();
    EXPECT_EQ(lines.filter("Creating 1 workers for job"), restartOrder);
    // Worker threads log on their own time, so only the task's own order is checked.
    const qsizetype released = lines.indexOf(kWakeLockReleased);
    ASSERT_GE(released, 0);
    EXPECT_EQ(lines.count(kWakeLockReleased), 1);
    // indexOf() gives -1 for a line that is missing, which would pass this comparison; the
    // equality with restartOrder above has already shown that they are present.
    for (const QString& created : restartOrder)
        EXPECT_LT(lines.indexOf(created), released) << "the wake lock was released before " << created.toStdString();
}

TEST_F(BackgroundTaskOnJobs, MiningTaskWithoutActiveJobsStartsNothing)
{
    awaitTask(storeJobs({storedJob("job-done", 500).copyWith({.completed = true})}));
    startCoordinator();
    EXPECT_TRUE(run("backgroundMiningTask", std::nullopt));
    EXPECT_TRUE(coordinator->getCurrentlyActiveJobs().isEmpty());
    EXPECT_EQ(linesOfTheTask(), kWakeLockOnly);
}

TEST_F(BackgroundTaskOnJobs, FailureIsDroppedWithoutATraceAndReleasesTheWakeLock)
{
    // Written past storeJobs() to put text under the list's key that cannot be read as jobs.
    // TearDown() stores an empty list over it.
    PreferencesStore::instance().setString("mining_jobs", "not a job list");
    startCoordinator();
    EXPECT_TRUE(run("backgroundMiningTask", std::nullopt));
    EXPECT_EQ(linesOfTheTask(), kWakeLockOnly);
}

} // namespace
