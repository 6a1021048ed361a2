#include "services/coordinator_fixture.h"
#include "support/locked_job_database.h"
#include "utils/miner_error.h"

using PauseToggle = MiningService::PauseToggle;

TEST_F(Coordinator, SmallRangeStartsOnlyTheWorkersItNeedsAndEndsWhenUsedUp)
{
    start({}, 4);
    awaitTask(service->startMining(job("small", 65, 1000, 15'999)));
    EXPECT_EQ(WorkerIsolate::liveCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return !updates.isEmpty(); }));
    // Nothing is left to hand on after these two.
    EXPECT_EQ(batches(updates.first()), (QList<QPair<qint64, qint64>>{{1000, 10'999}, {11'000, 15'999}}));

    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 15000));
    EXPECT_FALSE(waitUntil([&] { return completions.size() > 1; }, 200)) << "told more than once";
    EXPECT_EQ(told(), (QList<QPair<QString, JobOutcome::Kind>>{{"small", JobOutcome::Kind::NoSolution}}));
    EXPECT_FALSE(completions.first().nonce);
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; })) << "idle workers were kept";
    EXPECT_FALSE(service->getJobSync("small"));

    ASSERT_TRUE(waitUntil([&] { return stored("small") && stored("small")->completed; }));
    const MiningJob record = *stored("small");
    EXPECT_FALSE(record.successful);
    EXPECT_TRUE(record.endTime);
    EXPECT_EQ(record.lastTriedNonce, 15'999);
}

TEST_F(Coordinator, AStartPastItsEndIsRefusedAndLeavesNothingBehind)
{
    start({}, 2);
    try {
        awaitTask(service->startMining(job("backwards", 65, 3'000'000'000, 2'147'483'647)));
        ADD_FAILURE() << "started";
    } catch (const MinerError& e) {
        EXPECT_EQ(e.message(), "The start nonce 3000000000 lies past the end nonce 2147483647: there is nothing to mine");
    }
    EXPECT_FALSE(service->getJobSync("backwards"));
    EXPECT_EQ(WorkerIsolate::liveCount(), 0);
    EXPECT_FALSE(stored("backwards")) << "a job that can never run was stored";
    awaitTask(service->startMining(job("one nonce", 65, 7, 7))); // the end is included
    ASSERT_TRUE(waitUntil([&] { return stored("one nonce") && stored("one nonce")->completed; }));
    EXPECT_EQ(stored("one nonce")->lastTriedNonce, 7);
}

// A job mining for hours and then cut off (a crash, a power cut) loses at most the last
// interval's work, and the next start knows it was interrupted.
TEST_F(Coordinator, ProgressIsStoredWhileMiningAndACutOffJobIsInterruptedAtTheNextStart)
{
    start({}, 2);
    service->setProgressSaveInterval(std::chrono::milliseconds(200));
    awaitTask(service->startMining(job("long", 65, 0, 100'000'000)));
    ASSERT_TRUE(waitUntil([&] { return stored("long") && stored("long")->workerLastNonces.size() == 2; }, 10000))
        << "nothing stored while mining";
    const qint64 first = stored("long")->lastTriedNonce;
    ASSERT_TRUE(waitUntil([&] { return stored("long")->lastTriedNonce > first; }, 10000)) << "stored once, then no more";
    EXPECT_FALSE(stored("long")->completed);

    MiningService next; // as a start after the process was cut off: nothing was saved at a quit
    const QList<MiningJob> interrupted = awaitTask(next.getInterruptedJobs());
    ASSERT_EQ(interrupted.size(), 1);
    EXPECT_EQ(interrupted.first().id, "long");
    EXPECT_GT(interrupted.first().lastTriedNonce, 0);

    // Paused or stopped, nothing of it is cut off any more.
    ASSERT_EQ(awaitTask(service->togglePause("long")), PauseToggle::Paused);
    EXPECT_TRUE(awaitTask(next.getInterruptedJobs()).isEmpty());
    ASSERT_EQ(awaitTask(service->togglePause("long")), PauseToggle::Resumed);
    EXPECT_EQ(awaitTask(next.getInterruptedJobs()).size(), 1);
    service->stopMining("long");
    EXPECT_TRUE(awaitTask(next.getInterruptedJobs()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !next.jobStore().isBusy(); }));
}

// A job continued from the history goes on from its stored lastTriedNonce. Two workers
// are a batch apart, so a stored nonce past the slower one's would skip the rest of its
// batch for good.
TEST_F(Coordinator, StoredProgressNeverPassesANonceAWorkerHasStillToTry)
{
    start({}, 2);
    service->setProgressSaveInterval(std::chrono::milliseconds(200));
    awaitTask(service->startMining(job("apart", 65, 0, 100'000'000)));
    qint64 before = 0;
    for (int store = 0; store < 3; ++store) {
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<MiningJob> record = stored("apart");
            return record && record->workerLastNonces.size() == 2 && record->lastTriedNonce > before;
        }, 10000)) << "no progress stored after nonce " << before;
        const MiningJob record = *stored("apart");
        for (const qint64 workerLast : record.workerLastNonces)
            EXPECT_LE(record.lastTriedNonce, workerLast) << "workers at " << record.workerLastNonces.first()
                                                        << " and " << record.workerLastNonces.last();
        before = record.lastTriedNonce;
    }
}

TEST_F(Coordinator, FirstBatchesAfterTheInitialOnesFollowOn)
{
    // Four workers, two cores: each batch takes about a second, and batches follow on
    // in steps of 10,000 from the start nonce.
    start({}, 4);
    awaitTask(service->startMining(job("windows", 65, 9'950'000, 30'000'000)));
    ASSERT_TRUE(waitUntil([&] { return !updates.isEmpty(); }));
    expectFirstBatches(updates.first(),
                       {{9'950'000, 9'959'999}, {9'960'000, 9'969'999}, {9'970'000, 9'979'999}, {9'980'000, 9'989'999}},
                       {9'990'000, 9'999'999});
    const std::optional<JobProgress> next = waitForUpdate([](const JobProgress& u) { return hasBatchFrom(u, 9'990'000); }, 15000);
    ASSERT_TRUE(next);
    QList<QPair<qint64, qint64>> later = batches(*next);
    std::sort(later.begin(), later.end());
    EXPECT_TRUE(later.contains(QPair<qint64, qint64>{9'990'000, 9'999'999}));
    const std::optional<JobProgress> crossed = waitForUpdate([](const JobProgress& u) { return hasBatchFrom(u, 10'000'000); }, 15000);
    ASSERT_TRUE(crossed);
    EXPECT_TRUE(batches(*crossed).contains(QPair<qint64, qint64>{10'000'000, 10'009'999}));
    // A worker between two batches is told mining its next one, never done.
    for (const JobProgress& update : updates) {
        for (const JobProgress::Worker& worker : update.workers)
            EXPECT_EQ(worker.record.status, "mining");
    }
}

TEST_F(Coordinator, PauseHoldsProgressAndStopWhilePausedKeepsTheJobContinuable)
{
    start({}, 1);
    awaitTask(service->startMining(job("paused", 65, 0, 100'000'000)));
    // Wait for a finished batch, so the job's own record has moved on.
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return u.currentNonce >= 10'000; }, 15000));

    EXPECT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::Paused);
    const JobProgress pausedAt = *waitForUpdate([](const JobProgress&) { return true; });
    const int seen = int(updates.size());
    // Silence can only be shown by waiting for what must not come.
    EXPECT_FALSE(waitUntil([&] { return updates.size() > seen + 1; }, 2500)) << "progress went on while paused";

    EXPECT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::Resumed);
    EXPECT_TRUE(waitForUpdate([&](const JobProgress& u) { return u.currentNonce > pausedAt.currentNonce + 100; }))
        << "no progress after resuming";

    EXPECT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::Paused);
    const qint64 lastTried = service->getJobSync("paused")->lastTriedNonce;
    EXPECT_GE(lastTried, 9'999);
    service->stopMining("paused");
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Saved stopped job paused at nonce %1").arg(lastTried)); }));
    const MiningJob record = *stored("paused");
    EXPECT_FALSE(record.completed);
    EXPECT_EQ(record.lastTriedNonce, lastTried);
    EXPECT_EQ(told(), (QList<QPair<QString, JobOutcome::Kind>>{{"paused", JobOutcome::Kind::Stopped}}));
    EXPECT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::NotRunning);
}

// The user's stop ends nothing: the job is stored where it stands and can be continued;
// the continued run keeps its start time and adds to its time spent mining.
TEST_F(Coordinator, StopKeepsTheJobWhereItStandsAndContinuingGoesOnFromThere)
{
    start({}, 4);
    awaitTask(service->startMining(job("stopped", 65, 0, 100'000'000, 3.0)));
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return u.currentNonce > 1000; }));
    const MiningJob running = *service->getJobSync("stopped");
    service->stopMining("stopped");
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(told(), (QList<QPair<QString, JobOutcome::Kind>>{{"stopped", JobOutcome::Kind::Stopped}}));
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Saved stopped job stopped at nonce").isEmpty(); }));
    const MiningJob record = *stored("stopped");
    EXPECT_FALSE(record.completed);
    EXPECT_FALSE(record.endTime);
    EXPECT_GE(record.lastTriedNonce, running.lastTriedNonce);
    EXPECT_EQ(record.workerLastNonces.size(), 4);
    EXPECT_EQ(record.speedMultiplier, 3.0);
    ASSERT_TRUE(record.miningMs);
    EXPECT_TRUE(awaitTask(service->getInterruptedJobs()).isEmpty()) << "a stopped job is no interrupted one";

    awaitTask(service->startMining(MiningService::StartRequest::continuing(record)));
    const MiningJob continued = *service->getJobSync("stopped");
    EXPECT_EQ(continued.startTime, record.startTime);
    EXPECT_EQ(continued.lastTriedNonce, record.lastTriedNonce);
    EXPECT_EQ(continued.workerLastNonces, record.workerLastNonces);
    EXPECT_EQ(awaitTask(service->getJobSpeedMultiplier("stopped")), 3.0);
    awaitTask(service->saveJobState());
    EXPECT_GE(*stored("stopped")->miningMs, *record.miningMs);
    service->stopMining("stopped");
    ASSERT_TRUE(waitUntil([&] { return log.lines().filter("Saved stopped job stopped at nonce").size() == 2; }));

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
    EXPECT_TRUE(awaitTask(storedJobs()).isEmpty());
    EXPECT_TRUE(service->getCurrentlyActiveJobs().isEmpty());
}

TEST_F(Coordinator, ResumedJobRestartsEachWorkerAfterItsOwnNonce)
{
    start({}, 2);
    MiningService::StartRequest resumed = job("resumed", 65, 0, 100'000'000);
    resumed.resumeFromNonce = 1000;
    resumed.workerLastNonces = MiningService::WorkerNonces{{0, 5000}};
    awaitTask(service->startMining(resumed));
    ASSERT_TRUE(waitUntil([&] { return !updates.isEmpty(); }));
    expectFirstBatches(updates.first(), {{5001, 9'999}, {10'000, 19'999}}, {20'000, 29'999});
}

// Earlier versions stored the highest nonce any worker reached: a slower worker's batch
// below it is finished first, and the stored mark is what is tried all the way up.
TEST_F(Coordinator, AnEarlierRecordFinishesItsSlowWorkersBatchBeforeGoingOnPastItsLastTriedNonce)
{
    start({}, 1);
    MiningService::StartRequest resumed = job("saved", 65, 0, 100'000'000);
    resumed.resumeFromNonce = 500'000;
    resumed.workerLastNonces = MiningService::WorkerNonces{{0, 100}};
    awaitTask(service->startMining(resumed));
    EXPECT_EQ(service->getJobSync("saved")->lastTriedNonce, 100);
    ASSERT_TRUE(waitUntil([&] { return !updates.isEmpty(); }));
    expectFirstBatches(updates.first(), {{101, 9'999}}, {500'001, 509'999});
    const std::optional<JobProgress> onwards = waitForUpdate([](const JobProgress& u) { return hasBatchFrom(u, 10'000); }, 15000);
    ASSERT_TRUE(onwards);
    EXPECT_EQ(batches(*onwards), (QList<QPair<qint64, qint64>>{{500'001, 509'999}}));
    awaitTask(service->saveJobState());
    const MiningJob record = *stored("saved");
    EXPECT_GE(record.lastTriedNonce, 500'000);
    EXPECT_EQ(record.workerLastNonces.value(0), record.lastTriedNonce);
}

TEST_F(Coordinator, WorkerThatCannotBuildItsTicketEndsTheJobAsFailed)
{
    start({}, 2);
    MiningService::StartRequest broken = job("broken", 3, 0, 100'000);
    broken.leader = "abc";
    awaitTask(service->startMining(broken));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions.first().kind, JobOutcome::Kind::Failed);
    EXPECT_TRUE(completions.first().detail.startsWith("Exception: Invalid hexadecimal text"))
        << "a failed job told as one that found nothing";
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return stored("broken")->completed; }));
    const MiningJob record = *stored("broken");
    EXPECT_FALSE(record.successful);
    EXPECT_TRUE(record.endTime);
    ASSERT_TRUE(record.error);
    EXPECT_TRUE(record.error->startsWith("Exception: Invalid hexadecimal text")) << record.error->toStdString();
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
    awaitTask(storeJobs({storedOnly}));
    EXPECT_EQ(awaitTask(MiningService().getJobSpeedMultiplier("stored-only")), 4.0);
}

// A speed the store cannot write still reaches the workers: the slider and the
// workers never disagree.
TEST_F(Coordinator, ASpeedChangeReachesTheWorkersEvenWhenItsWriteFails)
{
    start({}, 1);
    awaitTask(service->startMining(job("steered", 65, 0, 100'000'000)));
    ASSERT_TRUE(waitUntil([&] { return service->getJobRate("steered", 2000) > 0; }));
    {
        LockedJobDatabase other;
        ASSERT_TRUE(other.locked);
        EXPECT_THROW(awaitTask(service->updateSpeed("steered", 5.0)), MinerError);
    }
    // A worker at 1.0 tries 10,000 nonces a second; at 5.0, five times as many.
    EXPECT_TRUE(waitUntil([&] { return service->getJobRate("steered", 2000) > 30'000; }, 8000))
        << service->getJobRate("steered", 2000);
    EXPECT_EQ(service->getJobSync("steered")->speedMultiplier, 5.0);
}

TEST_F(Coordinator, RatesCountEveryAttemptEvenWhenBatchesEndBetweenReports)
{
    // A clock that moves a second at every reading: the one worker's meter reads it
    // once as it starts and once per progress report, so each rate is exactly the
    // attempts since the previous report, however fast this machine is.
    auto readings = std::make_shared<qint64>(0);
    start({}, 1, [readings] { return (*readings)++ * 1000; });
    // At five times the speed a batch ends every 0.2 s, so reports span several
    // batches; a worker's own count, which restarts with every batch, would miss most.
    awaitTask(service->startMining(job("fast", 65, 0, 100'000'000, 5.0)));
    // A progress report's update shows the worker mining inside its batch; one for a
    // finished batch shows it mining the next, not yet begun.
    const auto isProgress = [](const JobProgress& u) {
        if (u.workers.isEmpty())
            return false;
        const MiningWorker& worker = u.workers.first().record;
        return worker.status == "mining" && worker.lastProcessedNonce >= worker.currentBatchStart;
    };
    ASSERT_TRUE(waitUntil([&] { return std::count_if(updates.cbegin(), updates.cend(), isProgress) >= 3; }, 15000));

    double counted = 0;
    JobProgress last;
    for (const JobProgress& u : updates) {
        if (!isProgress(u))
            continue;
        counted += u.hashRate;
        last = u;
    }
    const qint64 reached = last.currentNonce;
    EXPECT_GT(reached, MiningService::kBatchSize) << "no batch ended between reports";
    EXPECT_EQ(counted, double(reached + 1)) << "every nonce from 0 is one attempt";
    EXPECT_DOUBLE_EQ(last.remainingTime, double(100'000'000 - reached) / last.hashRate)
        << "remaining time is in seconds";

    // The job's rate goes with its record, so the history can tell the odds once it stops.
    const std::optional<double> rate = service->getJobSync("fast")->lastHashRate;
    ASSERT_TRUE(rate && *rate > 0);
    awaitTask(service->saveJobState());
    EXPECT_EQ(stored("fast")->lastHashRate, service->getJobSync("fast")->lastHashRate);
}

TEST_F(Coordinator, ContinuingKeepsItsProgressThroughASaveAndAnEndedJobStaysEnded)
{
    start({}, 1);
    awaitTask(service->startMining(job("paused", 65, 0, 100'000'000)));
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return u.jobId == "paused"; }));
    EXPECT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::Paused);
    service->stopMining("paused");
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Saved stopped job paused").isEmpty(); }));
    const qint64 reached = stored("paused")->lastTriedNonce;

    MiningService::StartRequest continued = job("paused", 65, 0, 100'000'000);
    continued.resumeFromNonce = reached;
    awaitTask(service->startMining(continued));
    awaitTask(service->saveJobState());
    const MiningJob record = *stored("paused");
    EXPECT_FALSE(record.completed) << "an older record of the job was written over the running one";
    EXPECT_GE(record.lastTriedNonce, reached);

    MiningJob ended = record.copyWith({.endTime = LocalDateTime::now(), .completed = true});
    ended.id = "stopped";
    awaitTask(service->jobStore().addJob(ended));
    try {
        awaitTask(service->startMining(job("stopped", 65, 0, 100'000'000)));
        ADD_FAILURE() << "an ended job was mined again";
    } catch (const MinerError& e) {
        EXPECT_EQ(e.message(), "Cannot continue a completed job");
    }
    EXPECT_FALSE(service->getJobSync("stopped"));
    EXPECT_EQ(*stored("stopped"), ended);
}

// Shutting down is not the user's stop: running jobs stay continuable and are marked so
// the next start can take them up; a paused one stays continuable, unmarked.
TEST_F(Coordinator, ShutDownKeepsRunningJobsContinuable)
{
    start({}, 1);
    awaitTask(service->startMining(job("running", 65, 0, 100'000'000)));
    awaitTask(service->startMining(job("paused", 65, 0, 100'000'000)));
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return u.jobId == "running"; }));
    EXPECT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::Paused);

    service->dispose();
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    EXPECT_FALSE(waitUntil([&] { return !completions.isEmpty(); }, 300)) << "a shut-down published a completion";
    for (const char* id : {"running", "paused"}) {
        const MiningJob record = *stored(id);
        EXPECT_FALSE(record.completed) << id;
        EXPECT_FALSE(record.endTime) << id;
    }
    const MiningJob running = *stored("running");
    EXPECT_GT(running.lastTriedNonce, 0);
    EXPECT_EQ(running.workerLastNonces.value(0), running.lastTriedNonce);
    QStringList interrupted;
    for (const MiningJob& j : awaitTask(service->getInterruptedJobs()))
        interrupted.append(j.id);
    EXPECT_EQ(interrupted, QStringList{"running"});

    MiningService::StartRequest again = job("running", 65, 0, 100'000'000);
    again.resumeFromNonce = running.lastTriedNonce;
    awaitTask(service->startMining(again));
    EXPECT_TRUE(awaitTask(service->getInterruptedJobs()).isEmpty()) << "a started job is no longer waiting";

    // The paused one, continued after the quit, goes on where its worker stood.
    ASSERT_TRUE(waitUntil([&] { return !service->jobStore().isBusy(); }));
    const MiningJob paused = *stored("paused");
    awaitTask(service->startMining(MiningService::StartRequest::continuing(paused)));
    const MiningJob continued = *service->getJobSync("paused");
    EXPECT_EQ(continued.workerLastNonces, paused.workerLastNonces);
    EXPECT_EQ(continued.lastTriedNonce, paused.lastTriedNonce);
    EXPECT_EQ(continued.startTime, paused.startTime);
}
