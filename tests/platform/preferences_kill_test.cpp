#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "support/await_task.h"
#include "utils/json_bounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The highest N the writer printed "acked N" for.
qint64 lastAcked(const QByteArray& output)
{
    qint64 last = 0;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("acked "))
            last = std::max(last, line.mid(6).toLongLong());
    }
    return last;
}

// Starts the writer, lets it write (however slowly the machine starts it), kills it with
// SIGKILL at a random moment within `withinMs` and answers the highest step it
// acknowledged, or 0.
qint64 killedAfterItWrote(const QString& program, const QStringList& arguments, QRandomGenerator& random,
                          int withinMs = 80)
{
    QProcess writer;
    writer.start(program, arguments);
    if (!writer.waitForReadyRead(30000))
        return 0;
    QTest::qWait(int(random.bounded(0, withinMs)));
    writer.kill(); // no chance to finish anything
    writer.waitForFinished();
    return lastAcked(writer.readAllStandardOutput());
}

} // namespace

// A writer killed at any moment leaves the previous or the next whole document, and
// every change it reported as written is in it.
TEST(PreferencesKill, AWriterKilledAtRandomMomentsLeavesWholeDocumentsAndLosesNothingAcknowledged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QRandomGenerator random(20261215); // the same moments on every run
    constexpr int kKills = 200;
    int torn = 0;
    int lost = 0;
    qint64 acked = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const qint64 before = acked;
        acked = std::max(acked, killedAfterItWrote(QStringLiteral(QUORIX_PREFERENCES_PROBE), {path}, random));
        ASSERT_GT(acked, before) << "every writer acknowledges at least one write before it is killed";

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        try {
            const auto document = JsonBounds::parse(file.readAll(), std::numeric_limits<qsizetype>::max());
            const qint64 counter = document.at("counter").get<qint64>();
            const std::string payload = document.at("payload").get<std::string>();
            const qint64 listed = document.at("list").at(0).get<qint64>();
            if (counter < acked || std::stoll(payload) < acked || listed < acked)
                ++lost;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "after kill " << kill << ": " << e.what();
            ++torn;
        }
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({"prefs.json.unreadable-*"}).isEmpty());
    std::printf("kills=%d torn=%d lost=%d acknowledged_writes=%lld\n", kKills, torn, lost,
                static_cast<long long>(acked));
}

// A job store writer killed at any moment leaves a database that opens and reads whole,
// holding every step it reported as committed: the running job's progress and each job
// it added.
TEST(JobStoreKill, AWriterKilledAtRandomMomentsLeavesEveryAcknowledgedChange)
{
    QTemporaryDir dir;
    const QString preferences = dir.filePath("prefs.json");
    const QString path = dir.filePath("jobs.sqlite");
    QRandomGenerator random(20261216);
    constexpr int kKills = 200;
    int unreadable = 0;
    int lost = 0;
    qint64 acked = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const qint64 before = acked;
        acked = std::max(acked, killedAfterItWrote(QStringLiteral(QUORIX_JOB_STORE_PROBE), {preferences, path}, random));
        ASSERT_GT(acked, before) << "every writer acknowledges at least one write before it is killed";

        JobDatabase database(path);
        try {
            EXPECT_GT(awaitTask(database.count({})), 0);
            const std::optional<MiningJob> running = awaitTask(database.get("running"));
            // A kill between the two writes of a step leaves that step's job out, and the next
            // writer goes on from the progress: so only acknowledged steps are counted.
            if (!running || running->lastTriedNonce < acked || !awaitTask(database.get(QStringLiteral("job-%1").arg(acked)))) {
                ADD_FAILURE() << "after kill " << kill << ": acknowledged " << acked << ", progress "
                              << (running ? running->lastTriedNonce : -1);
                ++lost;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "after kill " << kill << ": " << e.what();
            ++unreadable;
        }
    }
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(lost, 0);
    std::printf("kills=%d unreadable=%d lost=%d acknowledged_steps=%lld\n", kKills, unreadable, lost,
                static_cast<long long>(acked));
}

namespace {

QString jobListText(int count, const QString& prefix)
{
    QByteArrayList records;
    for (int i = 0; i < count; ++i) {
        const MiningJob job{.id = prefix + QString::number(i), .content = "0x" + QString(64, u'c'), .leader = QString(40, u'a'),
                            .owner = QString(40, u'b'), .height = 812345, .rewardType = "1", .difficulty = 6,
                            .startNonce = 0, .endNonce = 2147483647, .startTime = LocalDateTime::now(),
                            .lastTriedNonce = i};
        records << job.recordText();
    }
    return QString::fromUtf8('[' + records.join(',') + ']');
}

// The backup files beside the preferences that hold `text` exactly.
int filesHolding(const QDir& folder, const QString& text)
{
    int holding = 0;
    for (const QString& name : folder.entryList({"mining_jobs-backup-*.json"}, QDir::Files)) {
        QFile file(folder.filePath(name));
        holding += file.open(QIODevice::ReadOnly) && file.readAll() == text.toUtf8() ? 1 : 0;
    }
    return holding;
}

} // namespace

// A first start after an upgrade killed at any moment of moving the earlier job list (and
// a backup of one that an earlier start left in the preferences) out of the document
// loses neither: each is whole in the document or in a backup file, and the start that
// finishes leaves the document with settings only, every job in the database, and one
// backup file of each.
TEST(UpgradeKill, AMoveOutOfThePreferencesKilledAtRandomMomentsLosesNothing)
{
    constexpr int kJobs = 30; // few, so that the kills fall among the writes more than among the reading
    const QString earlier = jobListText(kJobs, "job-");
    const QString leftBefore = jobListText(50, "old-");
    const auto plant = [&](const QString& path) {
        PreferencesStore store(path);
        store.setString("node_host", "kept.example");
        store.setString("mining_jobs", earlier);
        store.setString("mining_jobs_backup_1700000000000", leftBefore);
        awaitTask(store.flushed());
    };
    QRandomGenerator random(20261217);
    constexpr int kProfiles = 41;
    int kills = 0;
    int lost = 0;
    int withinMs = 0;
    for (int profile = 0; profile < kProfiles; ++profile) {
        SCOPED_TRACE(profile);
        QTemporaryDir dir;
        const QString path = dir.filePath("QuorixMiner.json");
        const QString database = dir.filePath("jobs.sqlite");
        plant(path);
        // The first profile's start runs to its end: how long a move takes here.
        for (int kill = 0; profile > 0 && kill < 5; ++kill, ++kills) {
            killedAfterItWrote(QStringLiteral(QUORIX_UPGRADE_PROBE), {path, database}, random, withinMs);
            const PreferencesStore after(path);
            ASSERT_EQ(after.readProblem(), std::nullopt) << "after kill " << kill;
            EXPECT_EQ(after.getString("node_host"), "kept.example");
            const bool listKept = after.getString("mining_jobs") == earlier || filesHolding(dir.path(), earlier) > 0;
            const bool backupKept = after.getString("mining_jobs_backup_1700000000000") == leftBefore
                                    || filesHolding(dir.path(), leftBefore) > 0;
            lost += (listKept ? 0 : 1) + (backupKept ? 0 : 1);
            EXPECT_TRUE(listKept && backupKept) << "after kill " << kill;
        }
        QProcess finishing;
        QElapsedTimer clock;
        finishing.start(QStringLiteral(QUORIX_UPGRADE_PROBE), {path, database});
        ASSERT_TRUE(finishing.waitForReadyRead(30000));
        clock.start();
        QByteArray told = finishing.readAllStandardOutput();
        while (!told.contains("moved") && finishing.waitForReadyRead(60000))
            told += finishing.readAllStandardOutput();
        withinMs = std::max(withinMs, int(clock.elapsed()) + 5); // the move's own time
        ASSERT_TRUE(finishing.waitForFinished(60000));
        EXPECT_TRUE(told.contains(QByteArray("moved ") + QByteArray::number(kJobs))) << told.constData();
        const PreferencesStore done(path);
        EXPECT_TRUE(done.keys().filter("mining_jobs").isEmpty()) << done.keys().join(", ").toStdString();
        EXPECT_EQ(filesHolding(dir.path(), earlier), 1);
        EXPECT_EQ(filesHolding(dir.path(), leftBefore), 1);
        EXPECT_EQ(awaitTask(JobDatabase(database).count({})), kJobs);
    }
    EXPECT_EQ(lost, 0);
    std::printf("kills=%d lost=%d move_ms_at_most=%d\n", kills, lost, withinMs);
}
