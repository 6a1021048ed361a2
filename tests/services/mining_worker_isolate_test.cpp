#include "services/mining_worker_isolate.h"
#include "support/log_capture.h"
#include "support/signal_wait.h"
#include "utils/hash_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString kContent = QStringLiteral("0xabcd");
const QString kLeader = QStringLiteral("01");
const QString kOwner = QStringLiteral("ff");

// Spawns one worker against a port in the test thread and records all it sends.
class WorkerHarness {
public:
    explicit WorkerHarness(QVariantMap overrides)
    {
        QVariantMap start{{"sendPort", QVariant::fromValue<QObject*>(&_port)},
                          {"workerId", 3},
                          {"jobId", "job-1"},
                          {"content", kContent},
                          {"leader", kLeader},
                          {"height", 300},
                          {"owner", kOwner},
                          {"rewardType", "1"},
                          {"difficulty", 65},
                          {"startNonce", 100},
                          {"endNonce", 199}};
        start.insert(overrides);
        QObject::connect(&_port, &ReceivePort::received,
                         [this](const QVariantMap& m) { _messages.append(m); });
        _isolate = MiningWorkerIsolate::spawn(start);
    }

    ~WorkerHarness()
    {
        delete _isolate;
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }))
            << "a worker thread outlived its handle";
    }

    void command(QVariantMap command)
    {
        ASSERT_TRUE(waitUntil([this] { return !_messages.isEmpty(); }));
        _messages.first().value("port").value<SendPort*>()->send(command);
    }

    // The first status of this kind after index `from`, waited for.
    QVariantMap waitFor(const QString& status, int from = 0, int timeoutMs = 5000)
    {
        QVariantMap found;
        waitUntil(
            [&] {
                for (int i = from; i < _messages.size(); ++i) {
                    if (_messages[i].value("status") == status) {
                        found = _messages[i];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    QStringList statuses() const
    {
        QStringList out;
        for (const auto& m : _messages)
            out << (m.contains("port") ? "port" : m.value("status").toString());
        return out;
    }

    int count() const { return int(_messages.size()); }

private:
    ReceivePort _port;
    QList<QVariantMap> _messages;
    WorkerIsolate* _isolate = nullptr;
};

} // namespace

TEST(MiningWorker, OneNonceBatchTriesExactlyThatNonce)
{
    WorkerHarness worker({{"startNonce", 500}, {"endNonce", 500}});
    const QVariantMap done = worker.waitFor("batchComplete");
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(worker.statuses(), QStringList({"port", "ready", "mining", "batchComplete"}));
    EXPECT_EQ(done.value("lastProcessedNonce").toLongLong(), 500);
    EXPECT_EQ(done.value("hashesProcessed").toLongLong(), 1);
    EXPECT_EQ(done.value("workerId").toInt(), 3);
    EXPECT_EQ(done.value("jobId").toString(), "job-1");
    EXPECT_EQ(QStringList(done.keys()),
              QStringList({"hashesProcessed", "jobId", "lastProcessedNonce", "status", "workerId"}));
}

TEST(MiningWorker, BatchEndingBelowItsStartCompletesWithoutAnAttempt)
{
    WorkerHarness worker({{"startNonce", 10}, {"endNonce", 5}});
    const QVariantMap done = worker.waitFor("batchComplete");
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value("hashesProcessed").toLongLong(), 0);
    EXPECT_EQ(done.value("lastProcessedNonce").toLongLong(), 9);
}

// Nonces go through the hasher two at a time. A solution at either place of a pair is
// the one reported, with the attempts up to it counted and none after it. Which nonce
// solves depends on the second the worker hashes in, so a run that crosses into the
// next second is tried again.
TEST(MiningWorker, ReportsTheFirstSolvingNonceWhereverItFallsInAPair)
{
    constexpr int kDifficulty = 1;
    const auto solves = [](qint64 timestamp, qint64 nonce) {
        return HashUtils::meetsDifficulty(
            HashUtils::createTicket(kContent, kLeader, 300, kOwner, 1, timestamp, nonce), kDifficulty);
    };
    for (const int place : {0, 1}) {
        QVariantMap found;
        qint64 solving = 0;
        for (int run = 0; run < 5 && found.isEmpty(); ++run) {
            const qint64 second = QDateTime::currentSecsSinceEpoch();
            solving = 1001;
            while (!solves(second, solving) || solves(second, solving - 1))
                ++solving;
            WorkerHarness worker({{"difficulty", kDifficulty},
                                  {"startNonce", solving - place},
                                  {"endNonce", solving + 1000}});
            found = worker.waitFor("solutionFound");
            ASSERT_FALSE(found.isEmpty()) << "place " << place;
            if (found.value("timestamp").toLongLong() != second)
                found.clear();
        }
        ASSERT_FALSE(found.isEmpty()) << "every run crossed into the next second";
        EXPECT_EQ(found.value("nonce").toLongLong(), solving) << "place " << place;
        EXPECT_EQ(found.value("lastProcessedNonce").toLongLong(), solving) << "place " << place;
        EXPECT_EQ(found.value("hashesProcessed").toLongLong(), place + 1) << "place " << place;
        // The reported second rebuilds exactly the ticket that was hashed.
        EXPECT_EQ(HashUtils::createTicket(kContent, kLeader, 300, kOwner, 1,
                                          found.value("timestamp").toLongLong(), solving),
                  found.value("hash").toString());
    }
}

TEST(MiningWorker, PauseReportsAtOnceAndResumeScansAgain)
{
    WorkerHarness worker({{"endNonce", 100'000'000}});
    ASSERT_FALSE(worker.waitFor("mining").isEmpty());
    worker.command({{"command", "pause"}});
    const QVariantMap paused = worker.waitFor("paused");
    ASSERT_FALSE(paused.isEmpty());

    worker.command({{"command", "pause"}}); // also when it is not scanning
    const int afterFirstPause = worker.count();
    EXPECT_FALSE(worker.waitFor("paused", afterFirstPause).isEmpty());

    const int beforeResume = worker.count();
    worker.command({{"command", "resume"}});
    EXPECT_FALSE(worker.waitFor("mining", beforeResume).isEmpty());
    const QVariantMap progress = worker.waitFor("progress", beforeResume);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_GT(progress.value("lastProcessedNonce").toLongLong(),
              paused.value("lastProcessedNonce").toLongLong());
}

TEST(MiningWorker, NewBatchIsScannedAtOnceAndAPauseRightAfterItHolds)
{
    WorkerHarness worker({{"startNonce", 0}, {"endNonce", 0}});
    ASSERT_FALSE(worker.waitFor("batchComplete").isEmpty());
    const int before = worker.count();
    worker.command({{"command", "newBatch"}, {"startNonce", 1000}, {"endNonce", 1149}});
    const QVariantMap done = worker.waitFor("batchComplete", before);
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(worker.statuses().mid(before), QStringList({"mining", "batchComplete"}));
    EXPECT_EQ(done.value("lastProcessedNonce").toLongLong(), 1149);
    EXPECT_EQ(done.value("hashesProcessed").toLongLong(), 150);

    // More than a worker can ever owe (a second's count) would finish this batch; a
    // pause sent right behind it must hold.
    const int handOver = worker.count();
    worker.command({{"command", "newBatch"}, {"startNonce", 2000}, {"endNonce", 12'000}});
    worker.command({{"command", "pause"}});
    ASSERT_FALSE(worker.waitFor("paused", handOver).isEmpty());
    EXPECT_TRUE(worker.waitFor("batchComplete", handOver, 500).isEmpty()) << "the pause was undone";
}

TEST(MiningWorker, SpeedZeroStillReportsProgress)
{
    LogCapture log;
    WorkerHarness worker({{"endNonce", 100'000'000}});
    worker.command({{"command", "speed"}, {"value", 0.0}});
    ASSERT_TRUE(waitUntil([&] { return log.contains("Worker 3 speed updated to 0.0"); }));
    // The first report may still count attempts from before the change; the next cannot.
    const QVariantMap first = worker.waitFor("progress", 0, 3000);
    ASSERT_FALSE(first.isEmpty());
    const int after = worker.count();
    const QVariantMap idle = worker.waitFor("progress", after, 3000);
    ASSERT_FALSE(idle.isEmpty());
    EXPECT_EQ(idle.value("hashesProcessed").toLongLong(), 0);
    EXPECT_EQ(idle.value("lastProcessedNonce"), first.value("lastProcessedNonce"));
}

TEST(MiningWorker, StopClosesTheInboundPort)
{
    WorkerHarness worker({{"endNonce", 100'000'000}});
    ASSERT_FALSE(worker.waitFor("mining").isEmpty());
    worker.command({{"command", "stop"}});
    const int afterStop = worker.count();
    worker.command({{"command", "resume"}});
    worker.command({{"command", "pause"}});
    // Nothing can prove silence but a bounded wait for a reply that must not come.
    EXPECT_TRUE(worker.waitFor("paused", afterStop, 500).isEmpty());
    EXPECT_TRUE(worker.waitFor("mining", afterStop, 1).isEmpty());
    EXPECT_TRUE(worker.waitFor("progress", afterStop + 1, 1).isEmpty());
}

TEST(MiningWorker, UnbuildableTicketReportsOneErrorAndIdles)
{
    const struct {
        const char* key;
        const char* value;
        const char* text;
    } cases[] = {
        {"leader", "abc", "odd number of digits"},
        {"owner", "xyz0", "Invalid hexadecimal character 'x'"},
        {"rewardType", "coins", "Invalid reward type: coins"},
    };
    for (const auto& c : cases) {
        WorkerHarness worker({{c.key, c.value}});
        const QVariantMap error = worker.waitFor("error");
        ASSERT_FALSE(error.isEmpty()) << c.key;
        EXPECT_TRUE(error.value("error").toString().contains(c.text))
            << error.value("error").toString().toStdString();
        EXPECT_EQ(worker.statuses(), QStringList({"port", "ready", "mining", "error"}));
    }
}

TEST(MiningWorker, EveryWorkerOfABurstIsHeardFromTheStart)
{
    ReceivePort port;
    int portsSeen = 0;
    QSet<int> batchesDone;
    QObject::connect(&port, &ReceivePort::received, [&](const QVariantMap& m) {
        if (m.contains("port"))
            ++portsSeen;
        else if (m.value("status") == "batchComplete")
            batchesDone.insert(m.value("workerId").toInt());
    });
    constexpr int kWorkers = 32;
    std::vector<std::unique_ptr<WorkerIsolate>> isolates;
    for (int w = 0; w < kWorkers; ++w) {
        isolates.emplace_back(MiningWorkerIsolate::spawn(
            {{"sendPort", QVariant::fromValue<QObject*>(&port)}, {"workerId", w}, {"jobId", "burst"},
             {"content", kContent}, {"leader", kLeader}, {"height", 1}, {"owner", kOwner},
             {"rewardType", "0"}, {"difficulty", 65}, {"startNonce", 1}, {"endNonce", 0}}));
    }
    EXPECT_TRUE(waitUntil([&] { return batchesDone.size() == kWorkers; }));
    EXPECT_EQ(portsSeen, kWorkers);
    isolates.clear();
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
}

// Unthrottled, a worker gets through a batch that its fastest throttle would take a
// minute for, and still hears a pause between two steps.
TEST(MiningWorker, FullSpeedScansUnthrottledAndStillPauses)
{
    {
        WorkerHarness worker({{"fullSpeed", true}, {"startNonce", 0}, {"endNonce", 3'000'000}});
        const QVariantMap done = worker.waitFor("batchComplete", 0, 30'000);
        ASSERT_FALSE(done.isEmpty());
        EXPECT_EQ(done.value("lastProcessedNonce").toLongLong(), 3'000'000);
    }
    WorkerHarness worker({{"fullSpeed", true}, {"startNonce", 0}, {"endNonce", qint64(4'000'000'000)}});
    ASSERT_FALSE(worker.waitFor("mining").isEmpty());
    worker.command({{"command", "pause"}});
    const QVariantMap paused = worker.waitFor("paused");
    ASSERT_FALSE(paused.isEmpty());
    const int after = worker.count();
    EXPECT_TRUE(worker.waitFor("progress", after, 1500).isEmpty()) << "it went on after the pause";
}

// A fixed second makes which nonce solves a property of the range alone: the worker
// finds the first one and reports that second, whenever it runs.
TEST(MiningWorker, FixedTimestampHashesEveryAttemptAtThatSecond)
{
    constexpr int kDifficulty = 2;
    constexpr qint64 kSecond = 1'700'000'000;
    qint64 solving = 0;
    while (!HashUtils::meetsDifficulty(
        HashUtils::createTicket(kContent, kLeader, 300, kOwner, 1, kSecond, solving), kDifficulty))
        ++solving;
    for (const bool full : {false, true}) {
        WorkerHarness worker({{"difficulty", kDifficulty}, {"timestamp", qint64(kSecond)}, {"fullSpeed", full},
                              {"startNonce", 0}, {"endNonce", 1'000'000}});
        const QVariantMap found = worker.waitFor("solutionFound", 0, 10'000);
        ASSERT_FALSE(found.isEmpty()) << "full speed " << full;
        EXPECT_EQ(found.value("nonce").toLongLong(), solving);
        EXPECT_EQ(found.value("timestamp").toLongLong(), kSecond);
        EXPECT_EQ(found.value("hash").toString(),
                  HashUtils::createTicket(kContent, kLeader, 300, kOwner, 1, kSecond, solving));
    }
}

namespace {

// The scheduling policy of each thread of this process (SCHED_IDLE is 5), from the
// 41st field of its stat line, which follows the command name in parentheses.
QList<int> threadPolicies()
{
    QList<int> policies;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 38)
            policies.append(fields[38].toInt()); // field 41, counted from the state (field 3)
    }
    return policies;
}

} // namespace

// A desktop stays smooth while every core mines: workers asked to keep low run at the
// system's lowest priority, the others (and the test's own thread) as they were.
TEST(MiningWorker, LowPriorityWorkersRunAtTheSystemsLowestPriority)
{
    constexpr int kSchedIdle = 5;
    const qsizetype idleBefore = threadPolicies().count(kSchedIdle);
    ReceivePort port;
    int mining = 0;
    QObject::connect(&port, &ReceivePort::received, [&](const QVariantMap& m) { mining += m.value("status") == "mining"; });
    std::vector<std::unique_ptr<WorkerIsolate>> isolates;
    for (const auto& [low, full] : {std::pair{true, true}, {true, false}, {false, true}}) {
        isolates.emplace_back(MiningWorkerIsolate::spawn(
            {{"sendPort", QVariant::fromValue<QObject*>(&port)}, {"workerId", int(isolates.size())},
             {"jobId", "low"}, {"content", kContent}, {"leader", kLeader}, {"height", 1}, {"owner", kOwner},
             {"rewardType", "0"}, {"difficulty", 65}, {"startNonce", 0}, {"endNonce", qint64(4'000'000'000)},
             {"lowPriority", low}, {"fullSpeed", full}}));
    }
    ASSERT_TRUE(waitUntil([&] { return mining == 3; }));
    EXPECT_EQ(threadPolicies().count(kSchedIdle) - idleBefore, 2);
    isolates.clear();
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
}

// The power changes on a running worker: unthrottled from the next step on, and back at
// its speed's rate without making up for the time it ran free.
TEST(MiningWorker, PowerSwitchesBetweenTheThrottleAndFullSpeedWhileItMines)
{
    WorkerHarness worker({{"endNonce", qint64(4'000'000'000)}});
    const auto attemptsOfASecondAfter = [&worker](int from) {
        // The first report after a change may mix both powers; the second cannot.
        const QVariantMap first = worker.waitFor("progress", from, 3000);
        const int next = worker.count();
        return first.isEmpty() ? -1 : worker.waitFor("progress", next, 3000).value("hashesProcessed").toLongLong();
    };
    const qint64 gentle = attemptsOfASecondAfter(0);
    EXPECT_GT(gentle, 5'000);
    EXPECT_LT(gentle, 15'000);

    int before = worker.count();
    worker.command({{"command", "power"}, {"full", true}});
    EXPECT_GT(attemptsOfASecondAfter(before), 20 * gentle);

    before = worker.count();
    worker.command({{"command", "power"}, {"full", false}});
    const qint64 again = attemptsOfASecondAfter(before);
    EXPECT_GT(again, 5'000);
    EXPECT_LT(again, 15'000) << "the throttle made up for the time at full speed";
}
