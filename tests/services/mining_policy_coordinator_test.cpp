// The coordinator applying the mining policy: a pause for the battery or the hours holds
// every job the user did not pause and ends by itself; the user's pause outlasts it; the
// power reaches the workers while they mine.
#include "services/coordinator_fixture.h"

using PauseToggle = MiningService::PauseToggle;
using Pause = PolicyDecision::Pause;

namespace {

const PolicyDecision kGentle{};
const PolicyDecision kFull{true, Pause::None, QStringLiteral("Full speed")};
const PolicyDecision kOnBattery{false, Pause::OnBattery, QStringLiteral("Paused: on battery, goes on when plugged in")};

} // namespace

TEST_F(Coordinator, APolicyPauseHoldsEveryJobButTheUsersAndEndsByItself)
{
    start({}, 1);
    awaitTask(service->startMining(job("mine", 65, 0, 100'000'000)));
    awaitTask(service->startMining(job("mine-users", 65, 0, 100'000'000)));
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return u.jobId == "mine" && u.currentNonce > 100; }));
    ASSERT_EQ(awaitTask(service->togglePause("mine-users")), PauseToggle::Paused);

    service->applyPolicy(kOnBattery);
    const std::optional<JobProgress> held =
        waitForUpdate([](const JobProgress& u) { return u.jobId == "mine" && u.isPolicyPaused; });
    ASSERT_TRUE(held);
    EXPECT_EQ(held->policyLine, kOnBattery.line);
    EXPECT_FALSE(held->isPaused) << "a policy pause is not the user's";
    const qint64 heldAt = held->currentNonce;
    const qsizetype seen = updates.size();
    EXPECT_FALSE(waitUntil([&] {
        return std::any_of(updates.cbegin() + seen, updates.cend(),
                           [&](const JobProgress& u) { return u.jobId == "mine" && u.currentNonce > heldAt + 100; });
    }, 2500)) << "mining went on on battery";
    // Stored as running meanwhile: a quit or a crash now resumes it at the next start.
    QStringList interrupted;
    for (const MiningJob& j : awaitTask(MiningService().getInterruptedJobs()))
        interrupted.append(j.id);
    EXPECT_EQ(interrupted, QStringList{"mine"});

    service->applyPolicy(kGentle);
    EXPECT_TRUE(waitForUpdate([&](const JobProgress& u) { return u.jobId == "mine" && u.currentNonce > heldAt + 100; }))
        << "it did not go on when the reason ended";
    const JobProgress users = *waitForUpdate([](const JobProgress& u) { return u.jobId == "mine-users"; });
    EXPECT_TRUE(users.isPaused) << "the user's pause ended with the policy's";
    EXPECT_EQ(service->getActiveWorkerCount("mine-users"), 0);
}

TEST_F(Coordinator, TheUsersResumeUnderAPolicyPauseWaitsForItsReasonToEnd)
{
    start({}, 1);
    awaitTask(service->startMining(job("held", 65, 0, 100'000'000)));
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return u.currentNonce > 100; }));
    service->applyPolicy(kOnBattery);
    ASSERT_EQ(awaitTask(service->togglePause("held")), PauseToggle::Paused);
    ASSERT_EQ(awaitTask(service->togglePause("held")), PauseToggle::Resumed);
    const qint64 at = service->getJobSync("held")->lastTriedNonce;
    const std::optional<JobProgress> still = waitForUpdate([](const JobProgress& u) { return u.isPolicyPaused; });
    ASSERT_TRUE(still);
    EXPECT_FALSE(waitUntil([&] { return service->getJobSync("held")->lastTriedNonce > at + 10'000; }, 2500))
        << "mining went on on battery after the user's resume";
    service->applyPolicy(kGentle);
    EXPECT_TRUE(waitUntil([&] { return service->getJobSync("held")->lastTriedNonce > at + 10'000; }, 10'000));
}

// A job started while a policy holds does not mine until it ends, and one started at
// full speed mines unthrottled from its first batch; the power follows the policy after.
TEST_F(Coordinator, JobsStartAndGoOnAtThePowerInForce)
{
    start({}, 1);
    service->applyPolicy(kOnBattery);
    awaitTask(service->startMining(job("late", 65, 0, 100'000'000)));
    const std::optional<JobProgress> first = waitForUpdate([](const JobProgress&) { return true; });
    EXPECT_FALSE(waitUntil([&] { return service->getJobSync("late")->lastTriedNonce >= 9'999; }, 1500))
        << "a job started on battery mined";

    service->applyPolicy(kFull);
    // Gently, the first 10,000-nonce batch takes a second; unthrottled, a hundred go by in it.
    ASSERT_TRUE(waitUntil([&] { return service->getJobSync("late")->lastTriedNonce >= 1'000'000; }, 10'000))
        << "not at full speed";
    EXPECT_TRUE(waitForUpdate([](const JobProgress& u) { return u.fullSpeed && u.policyLine == "Full speed"; }));
    // Each batch takes a fraction of a step at full speed: the rate is still told every second.
    EXPECT_TRUE(waitForUpdate([](const JobProgress& u) { return u.fullSpeed && u.hashRate > 100'000; }, 5000))
        << "no rate at full speed";

    service->applyPolicy(kGentle);
    ASSERT_TRUE(waitForUpdate([](const JobProgress& u) { return !u.fullSpeed && u.policyLine.isEmpty(); }));
    // An unthrottled batch spans many cells: its worker tells where it stands when the
    // power changes, and once a second after.
    const qsizetype told = updates.size();
    ASSERT_TRUE(waitUntil([&] { return updates.size() >= told + 2; }));
    const qint64 gentleFrom = service->getJobSync("late")->lastTriedNonce;
    EXPECT_FALSE(waitUntil([&] { return service->getJobSync("late")->lastTriedNonce > gentleFrom + 200'000; }, 2000))
        << "still at full speed after the policy turned gentle";
}

// At full speed a batch is a run of cells lasting tens of milliseconds, not one
// 10,000-nonce cell that a fast worker would finish in a fraction of a millisecond and
// come back for thousands of times a second. A job stopped in the middle of such runs
// continues each worker right after its last nonce up to the end of its run.
TEST_F(Coordinator, AtFullSpeedBatchesAreRunsOfCellsThatAStoredJobContinuesExactly)
{
    start({}, 2);
    service->applyPolicy(kFull);
    awaitTask(service->startMining(job("runs", 65, 0, 100'000'000'000)));
    const auto spansCells = [](const JobProgress& u) {
        return u.jobId == "runs" && std::all_of(u.workers.cbegin(), u.workers.cend(), [](const JobProgress::Worker& w) {
                   return w.record.currentBatchEnd - w.record.currentBatchStart + 1 > 10 * NonceAllocator::kBatchSize;
               });
    };
    ASSERT_TRUE(waitForUpdate(spansCells)) << "no batch of many cells at full speed";

    service->stopMining("runs");
    std::optional<MiningJob> saved;
    ASSERT_TRUE(waitUntil([&] {
        saved = stored("runs");
        return saved && !saved->workerBatchEnds.isEmpty() && !service->getJobSync("runs");
    })) << "the runs' ends were not stored";
    service->applyPolicy(kGentle);
    updates.clear();
    awaitTask(service->startMining(MiningService::StartRequest::continuing(*saved)));
    const std::optional<JobProgress> resumed = waitForUpdate([](const JobProgress& u) { return u.jobId == "runs"; });
    ASSERT_TRUE(resumed);
    QList<QPair<qint64, qint64>> expected;
    for (auto it = saved->workerLastNonces.cbegin(); it != saved->workerLastNonces.cend(); ++it) {
        const qint64 cellEnd = (it.value() + 1) / NonceAllocator::kBatchSize * NonceAllocator::kBatchSize
            + NonceAllocator::kBatchSize - 1;
        expected.append({it.value() + 1, saved->workerBatchEnds.value(it.key(), cellEnd)});
    }
    EXPECT_EQ(batches(*resumed), expected);
}
