#include "platform/job_database.h"
#include "support/await_task.h"
#include "support/file_bytes.h"
#include "support/locked_job_database.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Start times count from a fixed second and are turned into microseconds: startSecond 30 gives
// 1'700'000'030'000'000. Tests vary only what they sort or filter by.
MiningJob job(const QString& id, qint64 startSecond, qint64 difficulty = 6)
{
    return MiningJob{.id = id, .content = "0x" + QString(64, u'a'), .leader = "aa", .owner = "bb", .height = 100,
                     .rewardType = "0", .difficulty = difficulty, .startNonce = 0, .endNonce = 1000,
                     .startTime = LocalDateTime::fromMicrosecondsSinceEpoch((1'700'000'000 + startSecond) * 1'000'000)};
}

QStringList idsOf(const QList<MiningJob>& jobs)
{
    QStringList ids;
    for (const MiningJob& j : jobs)
        ids.append(j.id);
    return ids;
}

class JobDatabaseTest : public ::testing::Test {
protected:
    // Declared before the database, so it is made first and removed last, after the database
    // object using its file is gone.
    QTemporaryDir folder;
    JobDatabase database{folder.filePath("jobs.sqlite")};
};

} // namespace

TEST_F(JobDatabaseTest, KeepsEachRecordExactlyAndTheListsOrder)
{
    MiningJob first = job("1", 30).copyWith({.workerLastNonces = QMap<int, qint64>{{0, 17}, {1, 10'017}},
                                             .speedMultiplier = 0.5, .lastHashRate = 1234.5});
    // The start times 30, 10 and 20 do not follow the list, so an answer sorted by time would not
    // pass as list order.
    awaitTask(database.put({first, job("2", 10), job("3", 20)}));
    EXPECT_EQ(idsOf(awaitTask(database.all())), QStringList({"1", "2", "3"}));
    const std::optional<MiningJob> read = awaitTask(database.get("1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->recordText(), first.recordText()) << "the record's JSON, key for key";
    EXPECT_EQ(awaitTask(database.get("nope")), std::nullopt);

    // A change keeps its place; a new id goes last.
    const MiningJob done = first.copyWith({.completed = true, .lastTriedNonce = 999});
    awaitTask(database.put({done, job("4", 0)}));
    EXPECT_EQ(idsOf(awaitTask(database.all())), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(awaitTask(database.get("1"))->lastTriedNonce, 999);
    EXPECT_EQ(idsOf(awaitTask(database.active())), QStringList({"2", "3", "4"}));

    // Ids 9 and 8 are given in falling order, which shows that the new list's order is kept and
    // not sorted by id, and that the old jobs are gone.
    awaitTask(database.replaceAll({job("9", 0), job("8", 0)}));
    EXPECT_EQ(idsOf(awaitTask(database.all())), QStringList({"9", "8"}));

    JobDatabase reopened(database.path()); // a second connection to the same file sees it all
    EXPECT_EQ(idsOf(awaitTask(reopened.all())), QStringList({"9", "8"}));
}

TEST_F(JobDatabaseTest, PagesOfAQueryMakeUpTheWholeAnswer)
{
    QList<MiningJob> jobs;
    // Start seconds repeat every 7 jobs, so jobs 0, 7, 14 and 21 share one, and difficulties run
    // from 6 to 8, so the range below leaves some jobs out.
    for (int i = 0; i < 25; ++i)
        jobs.append(job(QString::number(i), i % 7, 6 + i % 3)); // ties broken by list order
    awaitTask(database.replaceAll(jobs));
    for (const JobSortOption sort : kAllSortOptions) {
        SCOPED_TRACE(textOf(sort).toStdString());
        const JobQuery query{.sortBy = sort, .difficultyRange = QList<qint64>{6, 7}};
        const QList<MiningJob> whole = awaitTask(database.query(query));
        EXPECT_EQ(awaitTask(database.count(query)), whole.size());
        QList<MiningJob> paged;
        for (qsizetype offset = 0; offset < whole.size(); offset += 4)
            paged += awaitTask(database.query(query, offset, 4));
        // If ties came in a different order from one page to the next, a job would appear twice or
        // be skipped here.
        EXPECT_EQ(idsOf(paged), idsOf(whole));
        EXPECT_EQ(idsOf(whole), idsOf(applyQuery(jobs, query))) << "as the in-memory query, ties in list order";
    }
}

// A record that cannot be read fails what meets it, naming the job, until set aside;
// its text is kept, and the others read on.
TEST_F(JobDatabaseTest, AnUnreadableRowIsNamedThenSetAsideWhole)
{
    awaitTask(database.put({job("good", 0), job("bad", 1)}));
    {
        // A connection of its own changes the row behind the store's back. The inner block ends
        // the handle's life before removeDatabase(), which Qt requires to come after the last use
        // of the connection.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(database.path());
        ASSERT_TRUE(raw.open());
        // The new text is still valid JSON and the id column is untouched, so the row is found as
        // before and only turning it into a job fails.
        QSqlQuery(raw).exec("UPDATE jobs SET record = '{\"id\": \"bad\", \"height\": 1.5}' WHERE id = 'bad'");
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw");
    try {
        awaitTask(database.all());
        ADD_FAILURE() << "read";
    } catch (const MinerError& e) {
        EXPECT_TRUE(e.message().startsWith("Stored job bad: ")) << e.message().toStdString();
    }
    EXPECT_EQ(awaitTask(database.setAsideUnreadable()), 1);
    EXPECT_EQ(idsOf(awaitTask(database.all())), QStringList({"good"}));
    // A row set aside is not counted again.
    EXPECT_EQ(awaitTask(database.setAsideUnreadable()), 0);
}

TEST_F(JobDatabaseTest, AFirstStartMakesTheFolderItLivesIn)
{
    JobDatabase first(folder.filePath("profile/Quorix/jobs.sqlite"));
    awaitTask(first.put({job("1", 0)}));
    // The temporary database lives until the end of the full statement, so it outlasts the task
    // awaited on it.
    EXPECT_EQ(idsOf(awaitTask(JobDatabase(first.path()).all())), QStringList{"1"});
}

TEST_F(JobDatabaseTest, AFileThatIsNoDatabaseIsToldByNameAndLeftAlone)
{
    const QString path = folder.filePath("not-a-database.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray text(8192, 'x');
    file.write(text);
    file.close();
    JobDatabase broken(path);
    try {
        // Construction stands outside the try block, so the error has to come from open().
        awaitTask(broken.open());
        ADD_FAILURE() << "opened";
    } catch (const MinerError& e) {
        EXPECT_TRUE(e.message().startsWith("The job database " + path + " could not be opened: ")) << e.message().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text) << "nothing was written over it";
}

namespace {

// A database of two jobs as the store leaves it: its file, and the journal beside it
// holding what was not yet copied into the file.
struct Planted {
    QByteArray file;
    QByteArray journal;
};

Planted plant(const QString& path, const char* kind)
{
    const QString kind_ = QString::fromLatin1(kind);
    if (kind_ == "a folder") {
        QDir().mkpath(path);
        return {};
    }
    if (kind_.startsWith("empty")) {
        QFile(path).open(QIODevice::WriteOnly);
        if (kind_ == "empty beside its journal") {
            writeFileBytes(path + "-wal", QByteArray(12'392, 'w'));
            return {QByteArray(), QByteArray(12'392, 'w')};
        }
        return {};
    }
    {
        JobDatabase database(path);
        awaitTask(database.put({job("1", 0), job("2", 1)}));
    }
    QByteArray bytes = readFileBytes(path);
    bytes.replace(0, 16, QByteArray(16, '\x5a')); // its header damaged
    writeFileBytes(path, bytes);
    return {bytes, readFileBytes(path + "-wal")};
}

} // namespace

// A file that is there but holds no database (empty, a header damaged, a folder) is told
// by its name, once, and left as it is; set aside, it moves whole (its journal with it,
// where SQLite would delete the journal of an empty file) and a new database starts.
TEST_F(JobDatabaseTest, AFileThatHoldsNoDatabaseIsToldAndSetAsideWhole)
{
    const struct {
        const char* kind;
        const char* why;
    } cases[] = {
        {"empty", "it is empty (0 bytes)"},
        {"empty beside its journal", "it is empty (0 bytes)"},
        {"a header damaged", "it is not a database, or its header is damaged"},
        {"a folder", "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("jobs.sqlite");
        const Planted planted = plant(path, c.kind);
        JobDatabase broken(path);
        try {
            awaitTask(broken.open());
            ADD_FAILURE() << "opened";
        } catch (const JobDatabase::Unusable& e) {
            EXPECT_TRUE(e.message().startsWith("The job database " + path + " could not be opened: " + c.why))
                << e.message().toStdString();
            EXPECT_EQ(e.message().count(path), 1) << "the path once: " << e.message().toStdString();
        }
        EXPECT_EQ(readFileBytes(path), planted.file) << "written over";
        EXPECT_EQ(readFileBytes(path + "-wal"), planted.journal) << "its journal written over or deleted";

        const QString kept = awaitTask(broken.setAsideFile());
        EXPECT_TRUE(kept.startsWith(path + ".unreadable-")) << kept.toStdString();
        EXPECT_EQ(QFileInfo(kept).isDir(), QString::fromLatin1(c.kind) == "a folder");
        EXPECT_EQ(readFileBytes(kept), planted.file);
        EXPECT_EQ(readFileBytes(kept + "-wal"), planted.journal) << "the journal beside its file";
        awaitTask(broken.put({job("new", 0)}));
        EXPECT_EQ(idsOf(awaitTask(JobDatabase(path).all())), QStringList{"new"}) << "a new database in its place";
    }
}

// A database that another writer holds is no damaged one: it is never offered to be moved.
TEST_F(JobDatabaseTest, ADatabaseThatAnotherWriterHoldsIsNotTakenForUnusable)
{
    awaitTask(database.put({job("1", 0)}));
    JobDatabase second(database.path());
    LockedJobDatabase other(database.path());
    ASSERT_TRUE(other.locked);
    try {
        awaitTask(second.put({job("2", 0)}));
        ADD_FAILURE() << "written through the lock";
    } catch (const JobDatabase::Unusable& e) {
        ADD_FAILURE() << "taken for unusable: " << e.what();
    } catch (const MinerError&) {
        // "database is locked": told, and the file stays where it is
    }
}

// A new database is made whole before it is in its place: two stores opening it at once
// never meet a file that SQLite has only begun, which would be told as empty.
TEST_F(JobDatabaseTest, TwoStoresMakingTheSameNewDatabaseAtOnceBothOpenIt)
{
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        JobDatabase first(dir.filePath("jobs.sqlite"));
        JobDatabase second(first.path());
        auto opening = first.open();
        EXPECT_NO_THROW(awaitTask(second.count({})));
        EXPECT_NO_THROW(awaitTask(std::move(opening)));
    }
}

// The found tickets no node answered for, read through an index of their own; an answer
// (accepted or refused) takes a job out of them at once.
TEST_F(JobDatabaseTest, UnansweredTicketsAreTheFoundOnesNoNodeAnsweredFor)
{
    const auto found = [](const QString& id) {
        return job(id, 0).copyWith({.foundNonce = 42, .foundHash = QString(64, u'0'), .completed = true, .successful = true});
    };
    const MiningJob unanswered = found("unanswered");
    awaitTask(database.put({job("running", 0), found("accepted").copyWith({.broadcastSuccessful = true}),
                            unanswered, found("refused").copyWith({.broadcastError = "Exception: refused"}),
                            job("ended", 0).copyWith({.completed = true})}));
    EXPECT_EQ(idsOf(awaitTask(database.unansweredTickets())), QStringList{"unanswered"});
    awaitTask(database.put({unanswered.copyWith({.broadcastSuccessful = true, .broadcastHash = "cafe"})}));
    EXPECT_TRUE(awaitTask(database.unansweredTickets()).isEmpty());
}
