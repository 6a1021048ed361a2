#include "platform/job_database.h"
#include "support/await_task.h"
#include "utils/json_bounds.h"

#include <QDir>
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
// SIGKILL at a random moment and answers the highest step it acknowledged, or 0.
qint64 killedAfterItWrote(const QString& program, const QStringList& arguments, QRandomGenerator& random)
{
    QProcess writer;
    writer.start(program, arguments);
    if (!writer.waitForReadyRead(30000))
        return 0;
    QTest::qWait(int(random.bounded(0, 80)));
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
