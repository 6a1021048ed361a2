#include "services/job_outcome_board.h"
#include "services/mining_service.h"
#include "support/await_task.h"
#include "support/signal_wait.h"
#include "support/stored_jobs.h"

#include <gtest/gtest.h>

namespace {

MiningJob found(const QString& id)
{
    return MiningJob{.id = id, .content = "0xabcd", .leader = "01", .owner = "ff", .height = 100, .rewardType = "1",
                     .difficulty = 6, .startNonce = 0, .endNonce = 1000, .startTime = LocalDateTime::now(),
                     .endTime = LocalDateTime::now(), .foundNonce = 42, .foundHash = "000000ab",
                     .completed = true, .successful = true};
}

QStringList idsOf(const QList<JobOutcome>& outcomes)
{
    QStringList ids;
    for (const JobOutcome& o : outcomes)
        ids.append(o.jobId);
    return ids;
}

} // namespace

// Only a found ticket the node never answered for is offered at a start, once: while
// its line is up, and never again after the user dismissed it.
TEST(JobOutcomeBoard, AnUnansweredTicketIsOfferedUntilItsLineIsDismissed)
{
    MiningJob accepted = found("accepted");
    accepted.broadcastSuccessful = true;
    accepted.broadcastHash = "000000ab";
    MiningJob refused = found("refused");
    refused.broadcastError = "Exception: The node refused the ticket: no (code -26)";
    awaitTask(storeJobs({found("unanswered"), accepted, refused}));
    MiningService mining;

    const QList<JobOutcome> offered = awaitTask(JobOutcomeBoard::unconfirmedTickets(mining));
    ASSERT_EQ(idsOf(offered), QStringList{"unanswered"});
    EXPECT_EQ(offered.first().kind, JobOutcome::Kind::Unconfirmed);
    JobOutcomeBoard::put(offered.first());
    EXPECT_EQ(idsOf(JobOutcomeBoard::lines()), QStringList{"unanswered"});
    EXPECT_TRUE(awaitTask(JobOutcomeBoard::unconfirmedTickets(mining)).isEmpty()) << "listed twice";

    JobOutcomeBoard::dismiss("unanswered");
    EXPECT_TRUE(JobOutcomeBoard::lines().isEmpty());
    EXPECT_TRUE(awaitTask(JobOutcomeBoard::unconfirmedTickets(mining)).isEmpty()) << "offered again once dismissed";
    ASSERT_TRUE(waitUntil([&] { return !mining.jobStore().isBusy(); }));
}

// Many lines in one write: a job's line is replaced where it stands, new ones follow
// in their order.
TEST(JobOutcomeBoard, PuttingManyReplacesTheirOwnLinesAndAddsTheRestInOrder)
{
    awaitTask(storeJobs({}));
    const QDateTime at = QDateTime::currentDateTime();
    JobOutcomeBoard::put({"a", JobOutcome::Kind::NoSolution, {}, at});
    JobOutcomeBoard::put({"b", JobOutcome::Kind::NoSolution, {}, at});
    JobOutcomeBoard::putAll({{"c", JobOutcome::Kind::Unconfirmed, {}, at},
                             {"a", JobOutcome::Kind::Accepted, "000000ab", at},
                             {"d", JobOutcome::Kind::Unconfirmed, {}, at}});
    const QList<JobOutcome> lines = JobOutcomeBoard::lines();
    EXPECT_EQ(idsOf(lines), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(lines.first().kind, JobOutcome::Kind::Accepted);
    EXPECT_EQ(lines.first().detail, "000000ab");
}
