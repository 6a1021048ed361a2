#include "support/stored_jobs.h"
#include "support/await_task.h"
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"
#include "support/locked_job_database.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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
    awaitTask(storeJobs(jobs));
}

QList<MiningJob> stored()
{
    return awaitTask(storedJobs());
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
    void SetUp() override
    {
        prefs.remove("mining_jobs");
        store({});
        for (const QString& name : backupFolder().entryList({"mining_jobs-backup-*.json"}))
            QFile::remove(backupFolder().filePath(name));
    }
    QDir backupFolder() const { return QFileInfo(prefs.fileName()).dir(); }
    PreferencesStore& prefs = PreferencesStore::instance();
    LogCapture log;
};

QString earlierList(const QList<MiningJob>& jobs)
{
    QByteArrayList records;
    for (const MiningJob& j : jobs)
        records << j.recordText();
    return QString::fromUtf8('[' + records.join(',') + ']');
}

} // namespace

TEST_F(JobStore, AnEmptyStoreAnswersNothingAndTheFirstAddWritesItsRow)
{
    MiningJobService service;
    EXPECT_TRUE(awaitTask(service.getAllJobs()).isEmpty());
    EXPECT_TRUE(awaitTask(service.getActiveJobs()).isEmpty());
    EXPECT_EQ(awaitTask(service.getJob("1")), std::nullopt);
    awaitTask(service.addJob(job("1")));
    EXPECT_EQ(ids(stored()), QStringList{"1:ab"});
    EXPECT_TRUE(log.contains("Added new job 1"));
    EXPECT_FALSE(prefs.contains("mining_jobs")) << "jobs are no longer kept in the preferences";
}

// The list of earlier versions comes over once: deduplicated as it was always read (the
// first stored record of an id, the ids in the reverse order of their last occurrence),
// every record exactly, and the old text kept whole in a file of its own beside the
// preferences, which then hold settings only: a change of one writes a small document.
TEST_F(JobStore, TheEarlierListMovesIntoTheDatabaseOnceAndIsKeptInAFileOfItsOwn)
{
    QList<MiningJob> earlier = {job("A", "a1"), job("B"), job("A", "a2"), job("C")};
    for (int i = 0; i < 10'000; ++i)
        earlier.append(job(QString::number(i)).copyWith({.lastTriedNonce = i, .speedMultiplier = 0.25 + i % 3}));
    const QString text = earlierList(earlier);
    prefs.setString("mining_jobs", text);
    {
        MiningJobService service;
        const QList<MiningJob> all = awaitTask(service.getAllJobs());
        ASSERT_EQ(all.size(), 10'003);
        EXPECT_EQ(ids(all.mid(10'000)), QStringList({"C:ab", "A:a1", "B:ab"}));
        for (int i = 0; i < 10'000; ++i)
            ASSERT_EQ(all[9'999 - i].recordText(), earlier[4 + i].recordText()) << i;
    }
    EXPECT_TRUE(log.contains("Removed 1 duplicate job(s) during initialization"));
    const QStringList moved = log.lines().filter("Stored jobs moved into the job database ");
    ASSERT_EQ(moved.size(), 1);
    const QString kept = moved.first().section(' ', -1);
    EXPECT_TRUE(kept.startsWith(QFileInfo(prefs.fileName()).dir().filePath("mining_jobs-backup-"))) << kept.toStdString();
    EXPECT_EQ(readFileBytes(kept), text.toUtf8()) << "the old text, whole";
    EXPECT_FALSE(prefs.contains("mining_jobs"));
    EXPECT_TRUE(prefs.keys().filter("mining_jobs").isEmpty()) << prefs.keys().join(", ").toStdString();
    prefs.setInt("cpu_cores", 2);
    awaitTask(prefs.flushed());
    EXPECT_LT(QFileInfo(prefs.fileName()).size(), 10'000) << "a setting change rewrites the old list";

    MiningJobService again; // a second start moves nothing
    EXPECT_EQ(awaitTask(again.getAllJobs()).size(), 10'003);
    EXPECT_EQ(log.lines().filter("Stored jobs moved into the job database ").size(), 1);
}

// An earlier start kept the old list's text in the preferences for good: each such key
// moves to a file of its own (named for its time) at the next start, a file that a move
// cut short already wrote is not written twice, and the document keeps its settings.
TEST_F(JobStore, BackupKeysThatEarlierStartsLeftMoveToFilesOfTheirOwn)
{
    const QString readable = earlierList({job("A"), job("B")});
    const QString unreadable = "[{\"id\": 5}, oops";
    prefs.setString("mining_jobs_backup_1700000000000", readable);
    prefs.setString("mining_jobs_backup_1700000000001", unreadable);
    prefs.setInt("cpu_cores", 3);
    awaitTask(prefs.flushed());
    const QString cutShort = backupFolder().filePath("mining_jobs-backup-1699999999999.json");
    ASSERT_TRUE(writeFileBytes(cutShort, readable.toUtf8()));
    {
        MiningJobService service;
        EXPECT_TRUE(awaitTask(service.getAllJobs()).isEmpty()) << "a backup is no list of jobs";
    }
    EXPECT_EQ(backupFolder().entryList({"mining_jobs-backup-*.json"}),
              QStringList({"mining_jobs-backup-1699999999999.json", "mining_jobs-backup-1700000000001.json"}));
    EXPECT_EQ(readFileBytes(cutShort), readable.toUtf8());
    EXPECT_EQ(readFileBytes(backupFolder().filePath("mining_jobs-backup-1700000000001.json")), unreadable.toUtf8());
    const PreferencesStore onDisk(prefs.fileName());
    EXPECT_TRUE(onDisk.keys().filter("mining_jobs").isEmpty()) << onDisk.keys().join(", ").toStdString();
    EXPECT_EQ(onDisk.getInt("cpu_cores"), 3);
    EXPECT_EQ(log.lines().filter("The earlier job list kept under mining_jobs_backup_").size(), 2);
}

// Two versions ago the preferences were an INI file; its jobs come over the same way,
// through the preferences that take that file over.
TEST_F(JobStore, TheEarlierListOfTheOlderIniFileComesOverTheSameWay)
{
    QTemporaryDir dir;
    QList<MiningJob> earlier = {job("A", "a1"), job("B"), job("A", "a2")};
    for (int i = 0; i < 10'000; ++i)
        earlier.append(job(QString::number(i)).copyWith({.lastTriedNonce = i}));
    const QString text = earlierList(earlier);
    QSettings(dir.filePath("QuorixMiner.ini"), QSettings::IniFormat).setValue("mining_jobs", text);
    PreferencesStore fromIni(dir.filePath("QuorixMiner.json"), dir.filePath("QuorixMiner.ini"));
    const struct InPlace {
        explicit InPlace(PreferencesStore& store) { PreferencesStore::setInstance(&store); }
        ~InPlace() { PreferencesStore::setInstance(nullptr); }
    } inPlace(fromIni);
    {
        MiningJobService service(dir.filePath("jobs.sqlite"));
        const QList<MiningJob> all = awaitTask(service.getAllJobs());
        ASSERT_EQ(all.size(), 10'002);
        EXPECT_EQ(ids(all.mid(10'000)), QStringList({"A:a1", "B:ab"}));
        for (int i = 0; i < 10'000; ++i)
            ASSERT_EQ(all[9'999 - i].recordText(), earlier[3 + i].recordText()) << i;
    }
    const QStringList moved = log.lines().filter("Stored jobs moved into the job database ");
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(readFileBytes(moved.first().section(' ', -1)), text.toUtf8()) << "the old text, whole";
    EXPECT_FALSE(fromIni.contains("mining_jobs"));
    EXPECT_EQ(QSettings(dir.filePath("QuorixMiner.ini"), QSettings::IniFormat).value("mining_jobs").toString(), text)
        << "the INI file itself is left as it was";
}

TEST_F(JobStore, AnEarlierListMeetingStoredJobsAddsOnlyWhatIsMissing)
{
    store({job("A", "newer")});
    prefs.setString("mining_jobs", earlierList({job("A", "older"), job("B")}));
    MiningJobService service;
    EXPECT_EQ(ids(awaitTask(service.getAllJobs())), QStringList({"A:newer", "B:ab"})) << "the database's record wins";
}

TEST_F(JobStore, AddReplacesInPlaceAndUpdateOfAnUnknownIdWritesNothing)
{
    MiningJobService service;
    awaitTask(service.addJob(job("A")));
    awaitTask(service.addJob(job("B")));
    awaitTask(service.addJob(job("A", "new")));
    EXPECT_TRUE(log.contains("Updated existing job A instead of adding duplicate"));
    EXPECT_EQ(ids(stored()), QStringList({"A:new", "B:ab"}));
    awaitTask(service.updateJob(job("B", "changed")));
    awaitTask(service.updateJobs({job("A", "again"), job("Z")}));
    awaitTask(service.updateJob(job("Y")));
    EXPECT_EQ(ids(stored()), QStringList({"A:again", "B:changed"})) << "unknown ids are not added";
    EXPECT_EQ(awaitTask(service.getJob("B")), job("B", "changed"));
    EXPECT_EQ(awaitTask(service.getJob("Z")), std::nullopt);
}

TEST_F(JobStore, ActiveJobsAreThoseNeitherCompletedNorSuccessfulAndClearEmptiesTheStore)
{
    store({job("done", "ab", true), job("live"), job("odd", "ab", false, true)});
    MiningJobService service;
    EXPECT_EQ(ids(awaitTask(service.getActiveJobs())), QStringList{"live:ab"});
    awaitTask(service.clearAllJobs());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(awaitTask(service.getAllJobs()).isEmpty());
}

// An earlier list that cannot be read fails every operation and is written over by none,
// until the user sets it aside: the text is kept whole and what reads moves over.
TEST_F(JobStore, AnUnreadableEarlierListFailsEveryOperationUntilSetAside)
{
    const QString text = "[" + QString::fromUtf8(job("ok").recordText()) + ",{\"id\": 5}]";
    prefs.setString("mining_jobs", text);
    MiningJobService service;
    EXPECT_TRUE(awaitTask(service.readProblem())->contains("Stored job 2 of 2: ")) << "names the record";
    EXPECT_ANY_THROW(awaitTask(service.getAllJobs()));
    EXPECT_ANY_THROW(awaitTask(service.addJob(job("new"))));
    EXPECT_ANY_THROW(awaitTask(service.getFilteredJobs({})));
    EXPECT_EQ(prefs.getString("mining_jobs"), text);
    EXPECT_TRUE(stored().isEmpty());

    const std::optional<MiningJobService::SetAside> done = awaitTask(service.setAsideUnreadable());
    ASSERT_TRUE(done);
    EXPECT_EQ(readFileBytes(done->keptAs), text.toUtf8());
    EXPECT_FALSE(prefs.contains("mining_jobs"));
    EXPECT_EQ(done->loaded, 1);
    EXPECT_EQ(done->unreadable, 1);
    EXPECT_EQ(awaitTask(service.readProblem()), std::nullopt);
    EXPECT_EQ(ids(awaitTask(service.getAllJobs())), QStringList{"ok:ab"});
    EXPECT_EQ(awaitTask(service.setAsideUnreadable()), std::nullopt) << "nothing more to set aside";
}

// A database that cannot be opened is told by its file's name; the earlier list stays
// where it was, and nothing is written over either.
TEST_F(JobStore, ADatabaseThatCannotBeOpenedIsToldAndLeavesTheEarlierListInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("jobs.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QString text = earlierList({job("A")});
    prefs.setString("mining_jobs", text);
    MiningJobService service(path);
    const std::optional<QString> problem = awaitTask(service.readProblem());
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains("The job database " + path + " could not be opened: ")) << problem->toStdString();
    EXPECT_ANY_THROW(awaitTask(service.addJob(job("B"))));
    EXPECT_EQ(prefs.getString("mining_jobs"), text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x'));
}

TEST_F(JobStore, CallsBeforeTheFirstLoadShareItAndLoseNoChange)
{
    prefs.setString("mining_jobs", earlierList({job("old")}));
    MiningJobService service;
    // Started together, before the earlier list has moved.
    auto a = service.addJob(job("A"));
    auto b = service.addJob(job("B"));
    auto all = service.getAllJobs();
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    EXPECT_EQ(ids(awaitTask(std::move(all))), QStringList({"old:ab", "A:ab", "B:ab"}));
    EXPECT_EQ(log.lines().filter("Stored jobs moved into the job database ").size(), 1);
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
    MiningJobService reader; // as after a restart: the same order
    const QList<MiningJob> jobs = awaitTask(reader.getAllJobs());
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0], job("plain"));
    EXPECT_EQ(jobs[1], full);
}

TEST_F(JobStore, FilteredQueriesPageThroughTheStore)
{
    store({job("1", "0xAB"), job("2", "cd", true), job("3", "0xab", true, true), job("4", "ab", true)});
    MiningJobService service;
    const JobQuery completed{.statusFilter = JobStatusFilter::completed, .content = "aB"};
    EXPECT_EQ(ids(awaitTask(service.getFilteredJobs(completed))), QStringList({"3:0xab", "4:ab"}));
    EXPECT_EQ(awaitTask(service.countFilteredJobs(completed)), 2);
    EXPECT_EQ(ids(awaitTask(service.getFilteredJobs(completed, 1, 5))), QStringList({"4:ab"}));
    EXPECT_EQ(awaitTask(service.getFilterOptions()).difficulties, QList<qint64>{4});
}

// Writes that fail (another writer holds the file) are told once per streak; the jobs
// are held and answered meanwhile, and the next change writes them all.
TEST(JobStoreWrites, AFailingWriteIsToldOncePerStreakAndTheNextChangeWritesEverything)
{
    awaitTask(storeJobs({}));
    MiningJobService jobs;
    QStringList told;
    jobs.setWriteFailureListener(
        [&](const std::optional<QString>& message) { told << message.value_or(QStringLiteral("(writes work again)")); });
    awaitTask(jobs.addJob(job("0")));
    {
        LockedJobDatabase other;
        ASSERT_TRUE(other.locked);
        EXPECT_THROW(awaitTask(jobs.addJob(job("1"))), MinerError);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(MiningJobService::defaultDatabasePath())) << told[0].toStdString();
        EXPECT_THROW(awaitTask(jobs.addJob(job("2"))), MinerError);
        EXPECT_EQ(told.size(), 1) << "once per streak of failures";
        EXPECT_EQ(awaitTask(jobs.getJob("1")), job("1")) << "held while the app runs";
    }
    awaitTask(jobs.addJob(job("3")));
    EXPECT_EQ(ids(awaitTask(storedJobs())), (QStringList{"0:ab", "1:ab", "2:ab", "3:ab"})) << "the next change wrote everything";
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], "(writes work again)");
}

// A job whose first write failed is not in the database: the change that comes next
// (its progress, its stop) adds it rather than being skipped as an unknown id.
TEST(JobStoreWrites, AChangeOfAJobWhoseFirstWriteFailedAddsIt)
{
    awaitTask(storeJobs({}));
    MiningJobService jobs;
    awaitTask(jobs.addJob(job("0")));
    {
        LockedJobDatabase other;
        ASSERT_TRUE(other.locked);
        EXPECT_THROW(awaitTask(jobs.addJob(job("1"))), MinerError);
    }
    MiningJob moved = job("1");
    moved.lastTriedNonce = 777;
    awaitTask(jobs.updateJob(moved));
    const QList<MiningJob> stored = awaitTask(storedJobs());
    EXPECT_EQ(ids(stored), (QStringList{"0:ab", "1:ab"}));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].lastTriedNonce, 777) << "held in its older form";
}
