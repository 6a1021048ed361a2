/*
 * Puts the same filter, sort and option queries to two implementations, one working on a list in
 * memory and one on the job database, and expects the same answers from both. Each parameterised
 * test runs once per source; the fixture fills a temporary database when needed, and its helpers
 * send the query to the right side. Results are compared as lists of ids, so order counts as well
 * as content. A plain test fixes the text forms of the filter and sort values.
 */
#include "models/job_filter.h"
#include "platform/job_database.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct StoredJob {
    const char* id;
    bool completed;
    bool successful;
    qint64 difficulty;
    const char* owner;
    const char* leader;
    qint64 height;
    const char* content;
    qint64 startSecond; // seconds after a fixed moment
};

MiningJob make(const StoredJob& s)
{
    // Offsets are added in seconds and then scaled to microseconds, so 30 becomes
    // 1'700'000'030'000'000.
    return MiningJob{.id = s.id, .content = s.content, .leader = s.leader, .owner = s.owner,
                     .height = s.height, .rewardType = "0", .difficulty = s.difficulty, .startNonce = 0,
                     .endNonce = 100,
                     .startTime = LocalDateTime::fromMicrosecondsSinceEpoch((1'700'000'000 + s.startSecond) * 1'000'000),
                     .completed = s.completed, .successful = s.successful};
}

// Every status a stored job can be in, owners that differ only in letter case,
// contents in mixed case, and starts and difficulties in no particular order.
const QList<MiningJob> kJobs = [] {
    // The start offsets 0, 10, 20, 30 and 40 belong to exhausted, found, odd, running and stopped.
    // No two starts or difficulties are equal, so no expected order depends on how ties are
    // broken.
    const StoredJob stored[] = {
        {"running", false, false, 6, "Ab01", "aa", 100, "0xC0FFEE", 30},
        {"found", true, true, 8, "ab01", "aa", 100, "0xc0ffee11", 10},
        {"stopped", true, false, 4, "ff", "bb", 200, "0xDEAD", 40},
        {"odd", false, true, 7, "ff", "bb", 300, "0xbeef", 20}, // successful but not completed
        {"exhausted", true, false, 9, "Ab01", "cc", 200, "0xF00D", 0},
    };
    QList<MiningJob> jobs;
    for (const StoredJob& s : stored)
        jobs.append(make(s));
    return jobs;
}();

// Keeps the order of the jobs, and makes a failure print short ids in place of whole records.
QStringList idsOf(const QList<MiningJob>& jobs)
{
    QStringList ids;
    for (const MiningJob& j : jobs)
        ids.append(j.id);
    return ids;
}

// The same queries answered in memory and by the job database, which must agree.
enum class Source { Memory, Database };

class JobFilter : public ::testing::TestWithParam<Source> {
protected:
    // For the memory source the pointer stays null, and that is what the helpers below test to
    // choose a side.
    void SetUp() override
    {
        if (GetParam() == Source::Memory)
            return;
        database = std::make_unique<JobDatabase>(folder.filePath("jobs.sqlite"));
        // Waits until the jobs are stored, so that no query can run against a half-filled
        // database.
        awaitTask(database->replaceAll(kJobs));
    }
    QList<MiningJob> applied(const JobQuery& query)
    {
        if (!database)
            return applyQuery(kJobs, query);
        // Checks with each database query that count agrees with the number of rows returned, so
        // the cases need no separate test for it.
        EXPECT_EQ(awaitTask(database->count(query)), awaitTask(database->query(query)).size());
        return awaitTask(database->query(query));
    }
    JobFilterOptions options()
    {
        return database ? awaitTask(database->filterOptions()) : JobFilterOptions::of(kJobs);
    }

    // Declared before the database on purpose: members are destroyed in reverse order, so the
    // database is gone before its folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<JobDatabase> database;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Sources, JobFilter, ::testing::Values(Source::Memory, Source::Database),
                         [](const auto& info) { return info.param == Source::Memory ? "InMemory" : "InTheDatabase"; });

TEST_P(JobFilter, StatusRangeOwnerLeaderHeightAndContent)
{
    // Whether a job is being mined is not stored but comes with the query as a list of ids. Ended
    // means completed or successful, so odd is neither active nor stopped, and found stays out of
    // active though it is listed as running. Failed is completed without success. An empty text or
    // a range without exactly two entries filters nothing, whereas the range 5 to 3 matches
    // nothing, not even difficulty 4. Content matches any part of the text, and several filters
    // must all hold.
    const struct {
        const char* name;
        JobQuery query;
        QStringList ids; // in start order, latest first (the default sort)
    } cases[] = {
        {"all", {}, {"stopped", "running", "odd", "found", "exhausted"}},
        {"active: not ended and mining now", {.statusFilter = JobStatusFilter::active, .running = {"running", "found"}}, {"running"}},
        {"active, nothing mining", {.statusFilter = JobStatusFilter::active}, {}},
        {"stopped: not ended, not mining", {.statusFilter = JobStatusFilter::stopped}, {"running"}},
        {"stopped, the rest mining", {.statusFilter = JobStatusFilter::stopped, .running = {"running"}}, {}},
        {"completed", {.statusFilter = JobStatusFilter::completed}, {"stopped", "found", "exhausted"}},
        {"successful", {.statusFilter = JobStatusFilter::successful}, {"odd", "found"}},
        {"failed: stopped or used up", {.statusFilter = JobStatusFilter::failed}, {"stopped", "exhausted"}},
        {"range, both ends in", {.difficultyRange = QList<qint64>{6, 8}}, {"running", "odd", "found"}},
        {"range of one", {.difficultyRange = QList<qint64>{4, 4}}, {"stopped"}},
        {"range upside down", {.difficultyRange = QList<qint64>{5, 3}}, {}},
        {"range not of two", {.difficultyRange = QList<qint64>{4}}, {"stopped", "running", "odd", "found", "exhausted"}},
        {"owner exact, case counts", {.owner = "Ab01"}, {"running", "exhausted"}},
        {"owner in other case", {.owner = "AB01"}, {}},
        {"empty owner", {.owner = ""}, {"stopped", "running", "odd", "found", "exhausted"}},
        {"leader", {.leader = "bb"}, {"stopped", "odd"}},
        {"empty leader", {.leader = ""}, {"stopped", "running", "odd", "found", "exhausted"}},
        {"height", {.height = 200}, {"stopped", "exhausted"}},
        {"content, case ignored", {.content = "C0fF"}, {"running", "found"}},
        {"empty content", {.content = ""}, {"stopped", "running", "odd", "found", "exhausted"}},
        {"all together", {.statusFilter = JobStatusFilter::completed, .difficultyRange = QList<qint64>{5, 9},
                          .height = 100, .owner = "ab01", .leader = "aa", .content = "ee11"}, {"found"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(applied(c.query)), c.ids) << c.name;
}

TEST_P(JobFilter, SortOrders)
{
    // By difficulty the jobs run 4, 6, 7, 8, 9 for stopped, running, odd, found and exhausted. The
    // queries set no filter, so all five ids must come back each time.
    const struct {
        JobSortOption option;
        QStringList ids;
    } cases[] = {
        {JobSortOption::creationTimeDesc, {"stopped", "running", "odd", "found", "exhausted"}},
        {JobSortOption::creationTimeAsc, {"exhausted", "found", "odd", "running", "stopped"}},
        {JobSortOption::difficultyDesc, {"exhausted", "found", "odd", "running", "stopped"}},
        {JobSortOption::difficultyAsc, {"stopped", "running", "odd", "found", "exhausted"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(applied({.sortBy = c.option})), c.ids) << textOf(c.option).toStdString();
}

// Needs no jobs and so no source, which is why it stands outside the parameterised suite and runs
// once.
TEST(JobFilterText, TextForms)
{
    QStringList statuses, sorts;
    for (const JobStatusFilter f : kAllStatusFilters)
        statuses.append(textOf(f));
    for (const JobSortOption o : kAllSortOptions)
        sorts.append(textOf(o));
    // The comparison also fixes the order of the entries in kAllStatusFilters, as the next one
    // does for kAllSortOptions.
    EXPECT_EQ(statuses, QStringList({"JobStatusFilter.all", "JobStatusFilter.active", "JobStatusFilter.completed",
                                     "JobStatusFilter.successful", "JobStatusFilter.failed",
                                     "JobStatusFilter.stopped"}));
    EXPECT_EQ(sorts, QStringList({"JobSortOption.creationTimeDesc", "JobSortOption.creationTimeAsc",
                                  "JobSortOption.difficultyDesc", "JobSortOption.difficultyAsc"}));
}

TEST_P(JobFilter, OptionsAreTheDistinctValuesInAscendingOrder)
{
    const JobFilterOptions found = options();
    // Owners that differ in letter case remain separate values, in line with the exact match of
    // the owner filter. A database collation that ignores case would merge or reorder them.
    EXPECT_EQ(found.owners, QStringList({"Ab01", "ab01", "ff"})) << "by character code: capitals first";
    EXPECT_EQ(found.leaders, QStringList({"aa", "bb", "cc"}));
    // 100 and 200 each occur twice among the jobs but are offered once.
    EXPECT_EQ(found.heights, QList<qint64>({100, 200, 300}));
    EXPECT_EQ(found.difficulties, QList<qint64>({4, 6, 7, 8, 9}));
    // Replacing with an empty list clears the store. The options are then asked for again, so
    // values remembered from the first call would show up here.
    if (database)
        awaitTask(database->replaceAll({}));
    const JobFilterOptions none = database ? awaitTask(database->filterOptions()) : JobFilterOptions::of({});
    EXPECT_EQ(none, JobFilterOptions{}) << "none stored";
}
