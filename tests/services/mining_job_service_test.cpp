#include "support/await_task.h"
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"
#include "support/log_capture.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

MiningJob job(const QString& id, const QString& content = "ab", bool completed = false,
              bool successful = false)
{
    return MiningJob{.id = id, .content = content, .leader = "01", .owner = "ff", .height = 7,
                     .rewardType = "0", .difficulty = 4, .startNonce = 0, .endNonce = 99,
                     .startTime = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'123),
                     .completed = completed, .successful = successful};
}

void store(const QList<MiningJob>& jobs)
{
    awaitTask(MiningJob::saveAll(jobs));
}

QList<MiningJob> stored()
{
    return awaitTask(MiningJob::loadAll());
}

QStringList ids(const QList<MiningJob>& jobs)
{
    QStringList out;
    for (const auto& j : jobs)
        out << j.id + ":" + j.content;
    return out;
}

class JobStore : public ::testing::Test {
protected:
    void SetUp() override { PreferencesStore::instance().remove("mining_jobs"); }
    PreferencesStore& prefs = PreferencesStore::instance();
};

} // namespace

TEST_F(JobStore, AbsentEntryIsAnEmptyListAndNothingIsWrittenUntilTheFirstAdd)
{
    MiningJobService service;
    EXPECT_TRUE(awaitTask(service.getAllJobs()).isEmpty());
    EXPECT_TRUE(awaitTask(service.getActiveJobs()).isEmpty());
    EXPECT_EQ(awaitTask(service.getJob("1")), std::nullopt);
    EXPECT_FALSE(prefs.contains("mining_jobs"));

    LogCapture log;
    awaitTask(service.addJob(job("1")));
    EXPECT_EQ(ids(stored()), QStringList{"1:ab"});
    EXPECT_TRUE(log.contains("Added new job 1"));
}

TEST_F(JobStore, DistinctJobsAreHeldInReverseOrderWithoutAWrite)
{
    store({job("A"), job("B"), job("C")});
    const QString before = *prefs.getString("mining_jobs");
    MiningJobService service;
    EXPECT_EQ(ids(awaitTask(service.getAllJobs())), QStringList({"C:ab", "B:ab", "A:ab"}));
    EXPECT_EQ(*prefs.getString("mining_jobs"), before);
}

TEST_F(JobStore, DuplicatesAreMergedKeepingTheFirstStoredRecordAndRewritten)
{
    store({job("A", "a1"), job("B"), job("A", "a2")});
    LogCapture log;
    MiningJobService service;
    EXPECT_EQ(ids(awaitTask(service.getAllJobs())), QStringList({"A:a1", "B:ab"}));
    EXPECT_EQ(log.lines(), QStringList({"Removed 1 duplicate job(s) during initialization",
                                        "Saved deduplicated jobs to storage"}));
    EXPECT_EQ(ids(stored()), QStringList({"A:a1", "B:ab"}));
}

TEST_F(JobStore, AddReplacesInPlaceAndUpdateOfAnUnknownIdWritesNothing)
{
    store({job("A"), job("B")});
    MiningJobService service;
    // A caller still holding an earlier answer must not disturb the in-place replace.
    const QList<MiningJob> heldByACaller = awaitTask(service.getAllJobs());
    LogCapture log;
    awaitTask(service.addJob(job("B", "new")));
    EXPECT_TRUE(log.contains("Updated existing job B instead of adding duplicate"));
    EXPECT_EQ(ids(stored()), QStringList({"B:new", "A:ab"}));

    const QList<MiningJob> heldAgain = awaitTask(service.getAllJobs());
    awaitTask(service.updateJob(job("A", "changed")));
    EXPECT_EQ(ids(stored()), QStringList({"B:new", "A:changed"}));
    EXPECT_EQ(ids(heldByACaller), QStringList({"B:ab", "A:ab"}));
    for (int asked = 0; asked < 2; ++asked) // answering must not hand over the stored record
        EXPECT_EQ(awaitTask(service.getJob("A")), job("A", "changed"));

    const QString before = *prefs.getString("mining_jobs");
    prefs.setString("mining_jobs", "sentinel: untouched");
    awaitTask(service.updateJob(job("Z")));
    EXPECT_EQ(*prefs.getString("mining_jobs"), "sentinel: untouched");
    EXPECT_EQ(awaitTask(service.getJob("Z")), std::nullopt);
    prefs.setString("mining_jobs", before);
}

TEST_F(JobStore, ActiveJobsAreThoseNeitherCompletedNorSuccessful)
{
    store({job("done", "ab", true), job("odd", "ab", false, true), job("live")});
    MiningJobService service;
    EXPECT_EQ(ids(awaitTask(service.getActiveJobs())), QStringList{"live:ab"});
}

TEST_F(JobStore, ClearLeavesAnEmptyArray)
{
    store({job("A")});
    MiningJobService service;
    awaitTask(service.clearAllJobs());
    EXPECT_EQ(prefs.getString("mining_jobs"), "[]");
    EXPECT_TRUE(awaitTask(service.getAllJobs()).isEmpty());
}

TEST_F(JobStore, BadStoredDataFailsEveryOperationAndWritesNothing)
{
    const char* bad[] = {
        "{}",                                        // not an array
        "[1]",                                       // element not an object
        R"([{"id": "1"}])",                          // record missing its fields
        "not json",
    };
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    for (const QString& text : QStringList{bad[0], bad[1], bad[2], bad[3], QString::fromLatin1(deep)}) {
        prefs.setString("mining_jobs", text);
        MiningJobService service;
        EXPECT_ANY_THROW(awaitTask(service.getAllJobs())) << text.left(40).toStdString();
        EXPECT_ANY_THROW(awaitTask(service.addJob(job("new")))) << text.left(40).toStdString();
        EXPECT_EQ(*prefs.getString("mining_jobs"), text);

        // Once repaired, the next operation loads again.
        store({job("ok")});
        EXPECT_EQ(ids(awaitTask(service.getAllJobs())), QStringList{"ok:ab"});
    }
}

TEST_F(JobStore, CallsBeforeTheFirstLoadShareItAndLoseNoChange)
{
    store({job("old")});
    MiningJobService service;
    // Started together, before any load has finished.
    auto a = service.addJob(job("A"));
    auto b = service.addJob(job("B"));
    auto all = service.getAllJobs();
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    EXPECT_EQ(ids(awaitTask(std::move(all))), QStringList({"old:ab", "A:ab", "B:ab"}));
    EXPECT_EQ(ids(stored()), QStringList({"old:ab", "A:ab", "B:ab"}));
}

TEST_F(JobStore, AFreshServiceReadsBackEveryJobWritten)
{
    MiningJob full = job("full").copyWith({.endTime = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'100'000'001),
                                           .foundNonce = 42, .foundHash = QString(64, u'0'),
                                           .completed = true, .successful = true,
                                           .broadcastSuccessful = true, .broadcastHash = "cafe",
                                           .lastTriedNonce = 42,
                                           .workerLastNonces = QMap<int, qint64>{{0, 41}, {1, 10042}},
                                           .speedMultiplier = 1.5});
    {
        MiningJobService writer;
        awaitTask(writer.addJob(job("plain")));
        awaitTask(writer.addJob(full));
    }
    MiningJobService reader; // as after a restart: the list comes back reversed
    const QList<MiningJob> jobs = awaitTask(reader.getAllJobs());
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0], full);
    EXPECT_EQ(jobs[1], job("plain"));
}

TEST_F(JobStore, FilteredQueryReadsTheStoreAndFailsWhenItCannotBeRead)
{
    store({job("1", "0xAB"), job("2", "cd", true), job("3", "0xab", true, true)});
    MiningJobService service;
    EXPECT_EQ(ids(awaitTask(service.getFilteredJobs({.statusFilter = JobStatusFilter::completed, .content = "aB"}))),
              QStringList{"3:0xab"});

    prefs.setString("mining_jobs", "not json");
    MiningJobService unreadable;
    EXPECT_ANY_THROW(awaitTask(unreadable.getFilteredJobs({})));
}

TEST_F(JobStore, OnlyAnUnreadableListIsSetAside)
{
    prefs.setString("mining_jobs", "[1]");
    MiningJobService service;
    EXPECT_EQ(awaitTask(service.readProblem()),
              "Exception: Stored job 1 of 1: Mining job JSON must be an object");

    // Repaired before the user chose: there is nothing to set aside.
    store({job("A")});
    const QString repaired = *prefs.getString("mining_jobs");
    LogCapture log;
    EXPECT_EQ(awaitTask(service.setAsideUnreadable()), std::nullopt);
    EXPECT_TRUE(log.lines().filter("kept under").isEmpty());
    EXPECT_EQ(awaitTask(service.readProblem()), std::nullopt);
    EXPECT_EQ(ids(awaitTask(service.getAllJobs())), QStringList{"A:ab"});
    EXPECT_EQ(*prefs.getString("mining_jobs"), repaired);
}

TEST(JobStoreWrites, AFailingWriteIsToldOncePerStreakAndTheNextChangeWritesEverything)
{
    QTemporaryDir dir;
    // The file's folder is a plain file: nothing can be written there, even as root.
    const QString folder = dir.filePath("config");
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferencesStore* previous = &PreferencesStore::instance();
    PreferencesStore blocked(folder + "/prefs.json");
    PreferencesStore::setInstance(&blocked);

    MiningJobService jobs;
    QStringList told;
    jobs.setWriteFailureListener(
        [&](const std::optional<QString>& message) { told << message.value_or(QStringLiteral("(writes work again)")); });
    EXPECT_THROW(awaitTask(jobs.addJob(job("1"))), MinerError);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(folder + "/prefs.json")) << told[0].toStdString();
    EXPECT_THROW(awaitTask(jobs.addJob(job("2"))), MinerError);
    EXPECT_EQ(told.size(), 1) << "once per streak of failures";
    EXPECT_EQ(ids(awaitTask(jobs.getAllJobs())), (QStringList{"1:ab", "2:ab"})) << "kept in memory";

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    awaitTask(jobs.addJob(job("3")));
    EXPECT_EQ(ids(stored()), (QStringList{"1:ab", "2:ab", "3:ab"})) << "the next change wrote everything";
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], "(writes work again)");

    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile again(folder);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    EXPECT_THROW(awaitTask(jobs.addJob(job("4"))), MinerError);
    EXPECT_EQ(told.size(), 3) << "a new streak is told again";
    PreferencesStore::setInstance(previous);
}
