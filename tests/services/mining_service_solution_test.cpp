#include "services/coordinator_fixture.h"
#include "support/locked_job_database.h"
#include "support/stored_jobs.h"
#include "support/canned_http_server.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using PauseToggle = MiningService::PauseToggle;

// A nonce whose ticket at `timestamp` meets `difficulty`, found the way a worker would.
qint64 solveAt(qint64 timestamp, int difficulty)
{
    for (qint64 nonce = 0;; ++nonce) {
        if (HashUtils::meetsDifficulty(HashUtils::createTicket(kContent, kLeader, 1000, kOwner, 1, timestamp, nonce), difficulty))
            return nonce;
    }
}

MiningJob solvedJob(const QString& id, qint64 timestamp, qint64 nonce)
{
    return MiningJob{.id = id, .content = kContent, .leader = kLeader, .owner = kOwner,
                     .height = 1000, .rewardType = "1", .difficulty = 4, .startNonce = 0,
                     .endNonce = 100'000'000, .startTime = LocalDateTime::now(),
                     .endTime = LocalDateTime::now(), .foundNonce = nonce,
                     .foundHash = HashUtils::createTicket(kContent, kLeader, 1000, kOwner, 1, timestamp, nonce),
                     .completed = true, .successful = true, .broadcastError = "Exception: earlier",
                     .lastTriedNonce = nonce, .workerLastNonces = {{0, nonce}}, .speedMultiplier = 0.5,
                     .foundTimestamp = timestamp};
}

} // namespace

TEST_F(Coordinator, NodeAcceptsTheFoundTicketThoughItIsSentInALaterSecond)
{
    clockOffsetMs = 90'000; // the coordinator's "now" is long past the winning attempt
    start({"--difficulty", "4"}, 2);
    awaitTask(service->startMining(job("solve", 4, 0, 100'000'000, 5.0)));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 60000));
    ASSERT_TRUE(node->waitForAcceptedTickets(1)) << "refused: " << log.lines().filter("Error").join('\n').toStdString();

    const JobOutcome found = completions.first();
    EXPECT_EQ(found.kind, JobOutcome::Kind::Accepted);
    ASSERT_TRUE(found.nonce);
    const QString hash = found.detail;

    const nlohmann::ordered_json accepted = node->acceptedTickets().first();
    EXPECT_EQ(QString::fromStdString(accepted["hash"]), hash) << "the node got another ticket than the one hashed";
    EXPECT_EQ(accepted["nonce"], *found.nonce);
    const std::optional<MiningJob> record = stored("solve");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->completed && record->successful && record->broadcastSuccessful);
    EXPECT_TRUE(record->endTime);
    EXPECT_EQ(record->foundTimestamp, accepted["timestamp"].get<qint64>());
    EXPECT_LT(*record->foundTimestamp, QDateTime::currentSecsSinceEpoch() + 60);
    EXPECT_EQ(record->broadcastHash, hash);
    EXPECT_EQ(record->foundHash, hash);
    EXPECT_EQ(record->foundNonce, found.nonce);

    const std::optional<JobProgress> last = waitForUpdate([](const JobProgress& u) { return u.isSolved; });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->hashRate, 0.0) << "a solved job told a rate";
    for (const JobProgress::Worker& worker : last->workers) {
        const QString status = worker.record.status;
        EXPECT_TRUE(status == "solution" || status == "stopped") << status.toStdString();
    }
    EXPECT_TRUE(log.contains("Solution handled for job solve"));
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; })) << "the winner outlived its job";
}

TEST_F(Coordinator, TicketTheNodeRefusesLeavesTheJobSolvedWithTheError)
{
    start({"--difficulty", "12"}, 1);
    awaitTask(service->startMining(job("refused", 2, 0, 100'000'000)));
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 30000));
    const JobOutcome refused = completions.first();
    EXPECT_EQ(refused.kind, JobOutcome::Kind::BroadcastFailed) << "a refused ticket told as a success";
    EXPECT_TRUE(refused.detail.startsWith("Exception: The node refused the ticket: Ticket rejected: hash "))
        << refused.detail.toStdString();
    EXPECT_TRUE(refused.detail.endsWith(" (code -26)")) << "not the node's own sentence";

    const std::optional<MiningJob> record = stored("refused");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->completed);
    EXPECT_TRUE(record->successful);
    EXPECT_FALSE(record->broadcastSuccessful);
    EXPECT_EQ(record->broadcastError, refused.detail);
    EXPECT_EQ(record->foundNonce, refused.nonce);
    EXPECT_TRUE(node->acceptedTickets().isEmpty());
}

TEST_F(Coordinator, ReBroadcastSendsTheTicketThatWasFoundAndKeepsTheJobsProgress)
{
    start({"--difficulty", "4"}, 1);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 earlier = now - 3600;
    const MiningJob solved = solvedJob("solved", earlier, solveAt(earlier, 4));
    // Stored before the winning second was kept: only the clock can rebuild its ticket.
    MiningJob legacy = solvedJob("legacy", now, solveAt(now, 4));
    legacy.foundTimestamp.reset();
    MiningJob unsolved = solved;
    unsolved.id = "unsolved";
    unsolved.completed = false;
    awaitTask(storeJobs({solved, legacy, unsolved}));

    clockOffsetMs = 60'000;
    awaitTask(service->reBroadcastTicket("solved"));
    clockOffsetMs = (now - QDateTime::currentSecsSinceEpoch()) * 1000; // back in the legacy job's second
    awaitTask(service->reBroadcastTicket("legacy"));
    ASSERT_TRUE(node->waitForAcceptedTickets(2));
    for (int i = 0; i < 2; ++i) {
        const MiningJob& job = i == 0 ? solved : legacy;
        SCOPED_TRACE(job.id.toStdString());
        const nlohmann::ordered_json accepted = node->acceptedTickets().at(i);
        EXPECT_EQ(QString::fromStdString(accepted["hash"]), *job.foundHash);
        EXPECT_EQ(accepted["timestamp"], i == 0 ? earlier : now);
        MiningJob expected = job;
        expected.broadcastSuccessful = true;
        expected.broadcastHash = job.foundHash;
        expected.broadcastError.reset();
        EXPECT_EQ(*stored(job.id), expected);
    }

    for (const char* id : {"unsolved", "unknown"}) {
        try {
            awaitTask(service->reBroadcastTicket(id));
            ADD_FAILURE() << id << " was broadcast";
        } catch (const MinerError& e) {
            EXPECT_EQ(e.message(), "Cannot re-broadcast: Invalid job state");
        }
    }
}

// A failed re-broadcast is passed on. A ticket the node never took records the failure;
// one it took stays taken with its hash, whatever the node says now.
TEST_F(Coordinator, FailedReBroadcastIsPassedOnAndNeverUndoesAnAcceptedTicket)
{
    start({"--fail", "broadcastsupportticket=500"}, 1);
    const MiningJob accepted{.id = "accepted", .content = kContent, .leader = kLeader, .owner = kOwner,
                             .height = 1000, .rewardType = "1", .difficulty = 1, .startNonce = 0,
                             .endNonce = 100, .startTime = LocalDateTime::now(), .foundNonce = 7,
                             .completed = true, .successful = true, .broadcastSuccessful = true,
                             .broadcastHash = "old", .lastTriedNonce = 7};
    MiningJob refused = accepted;
    refused.id = "refused";
    refused.broadcastSuccessful = false;
    refused.broadcastHash.reset();
    refused.broadcastError = "Exception: an earlier failure";
    awaitTask(storeJobs({accepted, refused}));
    for (const MiningJob& job : {accepted, refused}) {
        SCOPED_TRACE(job.id.toStdString());
        EXPECT_THROW(awaitTask(service->reBroadcastTicket(job.id)), MinerError);
    }
    EXPECT_EQ(*stored("accepted"), accepted) << "an accepted ticket was undone";
    MiningJob failed = refused;
    failed.broadcastError = "Exception: The node could not execute broadcastsupportticket: Forced failure of "
                            "broadcastsupportticket (--fail) (HTTP 500)";
    EXPECT_EQ(*stored("refused"), failed);
}

TEST_F(Coordinator, ReBroadcastOfATicketTheNodeHasAlreadyKeepsItAccepted)
{
    start({"--difficulty", "4"}, 1);
    const qint64 earlier = QDateTime::currentSecsSinceEpoch() - 3600;
    awaitTask(storeJobs({solvedJob("solved", earlier, solveAt(earlier, 4))}));
    awaitTask(service->reBroadcastTicket("solved"));
    ASSERT_TRUE(node->waitForAcceptedTickets(1));
    const MiningJob accepted = *stored("solved");
    ASSERT_TRUE(accepted.broadcastSuccessful);

    EXPECT_THROW(awaitTask(service->reBroadcastTicket("solved")), MinerError); // -27: already accepted
    EXPECT_EQ(*stored("solved"), accepted);
    EXPECT_EQ(node->acceptedTickets().size(), 1);

    // A ticket whose first broadcast was never answered (the app quit meanwhile) and that
    // the node holds is accepted, under the hash that was found.
    MiningJob unanswered = solvedJob("solved", earlier, solveAt(earlier, 4));
    unanswered.id = "unanswered";
    awaitTask(service->jobStore().addJob(unanswered));
    awaitTask(service->reBroadcastTicket("unanswered"));
    const MiningJob confirmed = *stored("unanswered");
    EXPECT_TRUE(confirmed.broadcastSuccessful);
    EXPECT_EQ(confirmed.broadcastHash, accepted.broadcastHash);
    EXPECT_EQ(confirmed.broadcastHash, confirmed.foundHash);
    EXPECT_FALSE(confirmed.broadcastError);
    EXPECT_EQ(node->acceptedTickets().size(), 1);
}

// Whatever the user does while the node takes its time with a found ticket, the job
// stays found: stored with its nonce, hash and second, never restarted, and its
// broadcast ends as it would have.
TEST_F(Coordinator, FoundJobStaysFoundWhateverHappensDuringItsSlowBroadcast)
{
    const struct {
        const char* id;
        std::function<void(MiningService&, const QString&)> act;
    } cases[] = {
        {"window-closed", [](MiningService& s, const QString&) { s.dispose(); }},
        {"stopped", [](MiningService& s, const QString& id) { s.stopMining(id); }},
        {"paused", [](MiningService& s, const QString& id) {
             EXPECT_EQ(awaitTask(s.togglePause(id)), PauseToggle::Solved);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = c.id;
        start({"--difficulty", "3", "--delay-ms", "1500"}, 2);
        completions.clear();
        awaitTask(service->startMining(job(id, 3, 0, 100'000'000, 5.0)));
        ASSERT_TRUE(waitUntil([&] { return solved(id); }, 30000));
        c.act(*service, id);

        // The solution's write may still be on its way; the node answers only later.
        EXPECT_TRUE(waitUntil([&] { return stored(id)->successful; }, 1000));
        const MiningJob during = *stored(id);
        EXPECT_TRUE(during.completed && during.successful) << "stored as ended without a solution";
        EXPECT_TRUE(during.foundNonce && during.foundHash && during.foundTimestamp);
        EXPECT_FALSE(log.contains("Solution handled for job " + id)) << "the node answered before the action";

        ASSERT_TRUE(node->waitForAcceptedTickets(1, 10000));
        ASSERT_TRUE(waitUntil([&] { return log.contains("Solution handled for job " + id); }));
        const MiningJob after = *stored(id);
        EXPECT_TRUE(after.broadcastSuccessful);
        EXPECT_EQ(after.broadcastHash, QString::fromStdString(node->acceptedTickets().first()["hash"]));
        EXPECT_EQ(after.foundNonce, during.foundNonce);
        // Published to listeners after the step that logs the handling has returned.
        ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
        EXPECT_FALSE(waitUntil([&] { return completions.size() > 1; }, 200));
        EXPECT_EQ(completions.first().kind, JobOutcome::Kind::Accepted);
        EXPECT_EQ(log.lines().filter("Creating 2 workers for job " + id).size(), 1) << "restarted";
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    }
}

// Two jobs find their tickets while the node is slow: neither waits for the other, and
// closing the window meanwhile loses neither.
TEST_F(Coordinator, SecondSolutionIsNotHeldUpByAnotherJobsSlowBroadcast)
{
    start({"--difficulty", "3", "--delay-ms", "2000"}, 1);
    awaitTask(service->startMining(job("first", 3, 0, 100'000'000, 5.0)));
    ASSERT_TRUE(waitUntil([&] { return solved("first"); }, 30000));
    MiningService::StartRequest second = job("second", 3, 0, 100'000'000, 5.0);
    second.height = 1001; // not the first job's ticket, which the node would take for a repeat
    awaitTask(service->startMining(second));
    ASSERT_TRUE(waitUntil([&] { return solved("second"); }, 30000));
    // Once its solution is stored, the second goes out while the first still waits.
    ASSERT_TRUE(waitUntil([&] { return log.lines().filter(QRegularExpression("^ Broadcasting ticket:")).size() == 2; }));
    EXPECT_FALSE(log.contains("Solution handled for job first")) << "the second broadcast waited for the first";

    service->dispose();
    for (const QString id : {"first", "second"}) {
        const MiningJob record = *stored(id);
        EXPECT_TRUE(record.completed && record.successful && record.foundNonce) << id.toStdString();
    }
    ASSERT_TRUE(node->waitForAcceptedTickets(2, 10000));
}

TEST_F(Coordinator, StoreThatFailsBeforeTheBroadcastDoesNotStopIt)
{
    start({"--difficulty", "3"}, 1);
    awaitTask(service->startMining(job("unsaved", 3, 0, 100'000'000, 5.0)));
    // From here on the store reads but takes no write: another writer holds its database.
    std::optional<LockedJobDatabase> other(std::in_place);
    ASSERT_TRUE(other->locked);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }, 30000));
    ASSERT_TRUE(node->waitForAcceptedTickets(1)) << log.lines().join("\n").toStdString();
    EXPECT_FALSE(log.lines().filter("Error saving solution for job unsaved to persistent storage: Exception: The job database").isEmpty());
    // The node took it: that is the outcome, whatever the store did with it.
    EXPECT_EQ(completions.first().kind, JobOutcome::Kind::Accepted) << completions.first().detail.toStdString();

    // Once the store takes writes again, the next one keeps the solution.
    other.reset();
    awaitTask(service->startMining(job("next", 65, 0, 100'000'000)));
    const MiningJob record = *stored("unsaved");
    EXPECT_TRUE(record.completed && record.successful);
    EXPECT_EQ(record.foundNonce, completions.first().nonce);
    EXPECT_EQ(record.foundHash, QString::fromStdString(node->acceptedTickets().first()["hash"]));
    EXPECT_TRUE(record.foundTimestamp);
}

TEST_F(Coordinator, ReBroadcastOutcomeSurvivesALaterStateSave)
{
    start({"--difficulty", "3", "--fail", "broadcastsupportticket=503"}, 1);
    awaitTask(service->startMining(job("retried", 3, 0, 100'000'000, 5.0)));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Solution handled for job retried"); }, 30000));
    ASSERT_TRUE(stored("retried")->broadcastError);

    useNode({"--difficulty", "3"});
    awaitTask(service->reBroadcastTicket("retried"));
    awaitTask(service->startMining(job("other", 65, 0, 100'000'000)));
    awaitTask(service->saveJobState());
    const MiningJob record = *stored("retried");
    EXPECT_TRUE(record.broadcastSuccessful) << "an older outcome was written over the new one";
    EXPECT_EQ(record.broadcastHash, QString::fromStdString(node->acceptedTickets().first()["hash"]));
    EXPECT_FALSE(record.broadcastError);
}

// A hostile or broken peer in the node's place cannot take a found ticket away: the
// job stays stored as found, with the reason, and goes to the real node later.
TEST_F(Coordinator, HostileAnswerLeavesTheFoundJobStoredAndReBroadcastable)
{
    start({"--difficulty", "4"}, 1);
    const qint64 earlier = QDateTime::currentSecsSinceEpoch() - 600;
    const MiningJob solved = solvedJob("solved", earlier, solveAt(earlier, 4));
    const struct {
        QByteArray body;
        QString error;
    } cases[] = {
        {QByteArray(100'000, '[') + QByteArray(100'000, ']'),
         "Exception: The node's answer is too deeply nested (more than 512 levels)"},
        {"{\"pad\": \"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}",
         "Exception: The node's answer is too large (more than 4 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        awaitTask(storeJobs({solved}));
        CannedHttpServer peer(200, c.body);
        pointNodeSettingsAt(peer.port());
        EXPECT_THROW(awaitTask(service->reBroadcastTicket("solved")), MinerError);
        const MiningJob record = *stored("solved");
        EXPECT_EQ(record.broadcastError, c.error);
        EXPECT_TRUE(record.completed && record.successful);
        EXPECT_EQ(record.foundNonce, solved.foundNonce);
        EXPECT_EQ(record.foundHash, solved.foundHash);
    }
    pointNodeSettingsAt(node->port());
    awaitTask(service->reBroadcastTicket("solved"));
    ASSERT_TRUE(node->waitForAcceptedTickets(1));
    EXPECT_EQ(QString::fromStdString(node->acceptedTickets().at(0)["hash"]), *solved.foundHash);
    EXPECT_TRUE(stored("solved")->broadcastSuccessful);
}
