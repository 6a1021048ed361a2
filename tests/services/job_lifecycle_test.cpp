#include "services/coordinator_fixture.h"
#include "services/job_outcome_board.h"
#include "utils/miner_error.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <ostream>

namespace {

using PauseToggle = MiningService::PauseToggle;

// Nonces handed to one worker, both ends included.
struct Batch {
    int worker;
    qint64 start;
    qint64 end;
};

std::ostream& operator<<(std::ostream& os, const Batch& b)
{
    return os << "worker " << b.worker << " at " << b.start << "-" << b.end;
}

// The batches the coordinator hands a job's workers over one run, read off the job's
// record before every event of the test thread. A hand-over sets the worker's last
// nonce to the one before its batch, where it stays until the worker's next report,
// which is another event; a report only moves it on inside the batch. The ends follow
// the allocator's grid: a batch never crosses a line of it.
class HandedBatches : public QObject {
public:
    HandedBatches(const MiningService& service, QString jobId) : _service(service), _jobId(std::move(jobId))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // Read once more first: the test itself is about to change what the workers hold.
    const QList<Batch>& batches()
    {
        sample();
        return _batches;
    }

    std::optional<qint64> firstStart(int worker) const
    {
        const auto first = std::find_if(_batches.cbegin(), _batches.cend(), [&](const Batch& b) { return b.worker == worker; });
        return first == _batches.cend() ? std::nullopt : std::optional(first->start);
    }

    qsizetype handedTo(int worker) const
    {
        return std::count_if(_batches.cbegin(), _batches.cend(), [&](const Batch& b) { return b.worker == worker; });
    }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        sample();
        return false;
    }

private:
    void sample()
    {
        if (_ended)
            return;
        const std::optional<MiningJob> job = _service.getJobSync(_jobId);
        _ended = !job && _ran;
        _ran = _ran || job.has_value();
        if (!job)
            return;
        for (auto it = job->workerLastNonces.cbegin(); it != job->workerLastNonces.cend(); ++it) {
            const auto held = _held.find(it.key());
            if (held != _held.end() && held->last == it.value())
                continue;
            if (held != _held.end() && held->last < it.value() && it.value() < _batches.at(held->index).end) {
                held->last = it.value();
                continue;
            }
            const qint64 start = it.value() + 1;
            const qint64 gridEnd = start + MiningService::kBatchSize - 1 - (start - job->startNonce) % MiningService::kBatchSize;
            _held.insert(it.key(), {_batches.size(), it.value()});
            _batches.append({it.key(), start, std::min(gridEnd, job->endNonce)});
        }
    }

    struct Held {
        qsizetype index;
        qint64 last;
    };

    const MiningService& _service;
    const QString _jobId;
    bool _ran = false;
    bool _ended = false;
    QList<Batch> _batches;
    QMap<int, Held> _held;
};

// What the stopped run tried (each worker's last batch only up to its stored nonce) and
// what the continued run was handed cover the range from its start once, without a gap
// or an overlap; nothing up to the stored resume point is handed out again.
void expectEachNonceOnce(const MiningJob& stopped, const QList<Batch>& before, const QList<Batch>& after)
{
    QList<Batch> tried;
    for (qsizetype i = 0; i < before.size(); ++i) {
        Batch batch = before.at(i);
        const bool heldAtTheStop = std::none_of(before.cbegin() + i + 1, before.cend(),
                                                [&](const Batch& later) { return later.worker == batch.worker; });
        if (heldAtTheStop && stopped.workerLastNonces.contains(batch.worker))
            batch.end = stopped.workerLastNonces.value(batch.worker);
        if (batch.end >= batch.start)
            tried.append(batch);
    }
    for (const Batch& batch : after) {
        EXPECT_GT(batch.start, stopped.lastTriedNonce) << batch << " lies below the resume point";
        tried.append(batch);
    }
    std::sort(tried.begin(), tried.end(), [](const Batch& a, const Batch& b) { return a.start < b.start; });
    qint64 next = stopped.startNonce;
    for (const Batch& batch : tried) {
        EXPECT_EQ(batch.start, next) << batch << (batch.start > next ? ": the nonces before it were never tried"
                                                                     : ": tried twice");
        next = std::max(next, batch.end + 1);
    }
}

class JobLifecycle;

// One path of a job's life, a scenario of the suite below.
struct Row {
    const char* name;
    void (JobLifecycle::*scenario)();
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

// A job's life through its controls, a quit and the next start, with real workers and
// the local node, seen through the coordinator, the stored jobs and the node.
class JobLifecycle : public Coordinator, public ::testing::WithParamInterface<Row> {
public:
    void stopThenContinue();
    void pauseQuitStartContinue();
    void continueFromTheHistoryWithFourWorkersAtSpeed3();
    void reBroadcastOfAnAcceptedTicketKeepsItsHash();
    void quitDuringASlowBroadcast();
    void startPastItsEndIsRefused();

protected:
    void mineUntilStored(const QString& id, qint64 nonces);
    void stop(const QString& id);
    void continueStored(const MiningJob& record);
    void quitAndStartAgain();
    void mineTicket(const QString& id, int difficulty);

    // The batches of the run continueStored began.
    std::unique_ptr<HandedBatches> continued;
};

void JobLifecycle::mineUntilStored(const QString& id, qint64 nonces)
{
    service->setProgressSaveInterval(std::chrono::milliseconds(200));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<MiningJob> record = stored(id);
        return record && record->lastTriedNonce >= nonces;
    }, 30'000)) << "fewer than " << nonces << " nonces stored";
}

// The user's stop: the job is stored where it stands, to be continued.
void JobLifecycle::stop(const QString& id)
{
    service->stopMining(id);
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Saved stopped job " + id + " at nonce").isEmpty(); }));
    const MiningJob record = *stored(id);
    EXPECT_FALSE(record.completed) << "a stopped job was ended";
    EXPECT_FALSE(record.endTime);
}

// Continues the stored job as the history does. Each worker takes up its batch right
// after its own stored nonce and goes on past it; the job keeps its start time and speed.
void JobLifecycle::continueStored(const MiningJob& record)
{
    continued = std::make_unique<HandedBatches>(*service, record.id);
    awaitTask(service->startMining(MiningService::StartRequest::continuing(record)));
    for (auto it = record.workerLastNonces.cbegin(); it != record.workerLastNonces.cend(); ++it)
        EXPECT_EQ(continued->firstStart(it.key()).value_or(-1), it.value() + 1) << "worker " << it.key();
    EXPECT_EQ(service->getJobSync(record.id)->startTime, record.startTime);
    EXPECT_EQ(awaitTask(service->getJobSpeedMultiplier(record.id)), record.speedMultiplier.value_or(1.0));
    const QList<int> workers = record.workerLastNonces.keys();
    ASSERT_TRUE(waitUntil([&] {
        continued->batches();
        return std::all_of(workers.cbegin(), workers.cend(), [&](int w) { return continued->handedTo(w) >= 2; });
    }, 30'000)) << "a worker never finished the batch it took up";
    EXPECT_GT(service->getJobSync(record.id)->lastTriedNonce, record.lastTriedNonce);
}

// A quit and the next start: a new coordinator over the jobs stored as the quit left
// them. This process goes on where a real quit ends it, so what the quit left under way
// (a broadcast, worker threads) is let end first and the stored jobs are put back.
void JobLifecycle::quitAndStartAgain()
{
    const int cores = service->cpuCores();
    service->dispose();
    ASSERT_TRUE(waitUntil([&] { return !service->jobStore().isBusy(); }));
    const QList<MiningJob> leftByTheQuit = awaitTask(storedJobs());
    ASSERT_TRUE(waitUntil([&] { return service->broadcastingJobIds().isEmpty(); }, 35'000));
    ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return !service->jobStore().isBusy(); }));
    ASSERT_TRUE(waitForPreferenceWrites());
    awaitTask(storeJobs(leftByTheQuit));

    const qsizetype started = log.lines().filter("Mining service initialized").size();
    service = std::make_unique<MiningService>();
    ASSERT_TRUE(waitUntil([&] { return log.lines().filter("Mining service initialized").size() > started; }));
    service->updateCpuCores(cores);
}

// Mines until a worker finds the job's ticket and the node has taken it.
void JobLifecycle::mineTicket(const QString& id, int difficulty)
{
    awaitTask(service->startMining(job(id, difficulty, 0, 100'000'000, 5.0)));
    ASSERT_TRUE(waitUntil([&] { return solved(id); }, 60'000));
    ASSERT_TRUE(node->waitForAcceptedTickets(1, 30'000)) << log.lines().filter("Error").join('\n').toStdString();
}

void JobLifecycle::stopThenContinue()
{
    start({}, 2);
    awaitTask(service->startMining(job("stopped", 65, 0, 100'000'000)));
    ASSERT_NO_FATAL_FAILURE(mineUntilStored("stopped", 20'000));
    ASSERT_NO_FATAL_FAILURE(stop("stopped"));
    const MiningJob record = *stored("stopped");
    EXPECT_EQ(record.workerLastNonces.size(), 2);
    EXPECT_TRUE(awaitTask(service->getInterruptedJobs()).isEmpty()) << "a stopped job is no interrupted one";
    continueStored(record);
}

// At speed 2.0 a batch ends every half second, so the pause often finds a worker whose
// batch has just ended: its next one is taken, not started, and no nonce is tried twice.
void JobLifecycle::pauseQuitStartContinue()
{
    start({}, 2);
    HandedBatches first(*service, "paused");
    awaitTask(service->startMining(job("paused", 65, 0, 100'000'000, 2.0)));
    ASSERT_NO_FATAL_FAILURE(mineUntilStored("paused", 20'000));
    ASSERT_EQ(awaitTask(service->togglePause("paused")), PauseToggle::Paused);
    // Once every worker has told its pause, a batch that ended meanwhile has been told too.
    ASSERT_TRUE(waitUntil([&] { return service->getActiveWorkerCount("paused") == 0; }));
    const QList<Batch> before = first.batches();
    ASSERT_NO_FATAL_FAILURE(quitAndStartAgain());
    const MiningJob record = *stored("paused");
    EXPECT_FALSE(record.completed || record.endTime) << "the quit ended a paused job";
    EXPECT_EQ(record.speedMultiplier, 2.0);
    EXPECT_FALSE(record.workerLastNonces.isEmpty());
    EXPECT_TRUE(awaitTask(service->getInterruptedJobs()).isEmpty()) << "a paused job taken for one the quit cut off";
    ASSERT_NO_FATAL_FAILURE(continueStored(record));
    expectEachNonceOnce(record, before, continued->batches());
}

void JobLifecycle::continueFromTheHistoryWithFourWorkersAtSpeed3()
{
    start({}, 4);
    HandedBatches first(*service, "history");
    awaitTask(service->startMining(job("history", 65, 0, 100'000'000, 3.0)));
    ASSERT_NO_FATAL_FAILURE(mineUntilStored("history", 50'000));
    // Stopped once a worker has reported from inside its batch, so that batch's end is
    // left untried while its start is not.
    ASSERT_TRUE(waitUntil([&] {
        const QMap<int, qint64> at = service->getJobSync("history")->workerLastNonces;
        return std::any_of(at.cbegin(), at.cend(), [](qint64 last) { return (last + 1) % MiningService::kBatchSize != 0; });
    }));
    const QList<Batch> before = first.batches(); // as the stop finds them
    ASSERT_NO_FATAL_FAILURE(stop("history"));
    const MiningJob record = *stored("history");
    EXPECT_EQ(record.speedMultiplier, 3.0);
    EXPECT_EQ(record.workerLastNonces.size(), 4);
    ASSERT_NO_FATAL_FAILURE(continueStored(record));
    expectEachNonceOnce(record, before, continued->batches());
}

void JobLifecycle::reBroadcastOfAnAcceptedTicketKeepsItsHash()
{
    start({"--difficulty", "4"}, 2);
    ASSERT_NO_FATAL_FAILURE(mineTicket("accepted", 4));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Solution handled for job accepted"); }));
    const MiningJob accepted = *stored("accepted");
    EXPECT_TRUE(accepted.broadcastSuccessful);
    EXPECT_EQ(accepted.broadcastHash, QString::fromStdString(node->acceptedTickets().first()["hash"]));
    EXPECT_EQ(accepted.broadcastHash, accepted.foundHash);

    try {
        awaitTask(service->reBroadcastTicket("accepted"));
        ADD_FAILURE() << "the node took the same ticket twice";
    } catch (const NodeRefusal& e) {
        EXPECT_EQ(e.code(), NodeRefusal::kAlreadyAccepted) << e.message().toStdString();
    }
    EXPECT_EQ(*stored("accepted"), accepted);
    EXPECT_EQ(node->acceptedTickets().size(), 1);
}

void JobLifecycle::quitDuringASlowBroadcast()
{
    start({"--difficulty", "3", "--delay-ms", "5000"}, 2);
    ASSERT_NO_FATAL_FAILURE(mineTicket("unanswered", 3)); // taken, but not yet answered
    EXPECT_EQ(service->broadcastingJobIds(), QStringList{"unanswered"}) << "a quit now would not ask";
    ASSERT_NO_FATAL_FAILURE(quitAndStartAgain());
    const MiningJob left = *stored("unanswered");
    EXPECT_TRUE(left.completed && left.successful && left.foundNonce && left.foundHash && left.foundTimestamp);
    EXPECT_FALSE(left.broadcastSuccessful || left.broadcastError) << "stored as answered before the node answered";

    useNode({"--difficulty", "3"});
    const QList<JobOutcome> offered = awaitTask(JobOutcomeBoard::unconfirmedTickets(*service));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().jobId, "unanswered");
    EXPECT_EQ(offered.first().kind, JobOutcome::Kind::Unconfirmed);
    awaitTask(service->reBroadcastTicket("unanswered"));
    ASSERT_TRUE(node->waitForAcceptedTickets(1));
    const MiningJob confirmed = *stored("unanswered");
    EXPECT_TRUE(confirmed.broadcastSuccessful);
    EXPECT_EQ(confirmed.broadcastHash, QString::fromStdString(node->acceptedTickets().first()["hash"]));
    EXPECT_EQ(confirmed.broadcastHash, left.foundHash);
    EXPECT_EQ(confirmed.foundNonce, left.foundNonce);
}

// The message the start is refused with; none when it starts.
std::optional<QString> refusal(MiningService& service, const MiningService::StartRequest& request)
{
    try {
        awaitTask(service.startMining(request));
    } catch (const MinerError& e) {
        return e.message();
    }
    return std::nullopt;
}

// One past the end: the end itself is still a nonce to mine.
void JobLifecycle::startPastItsEndIsRefused()
{
    start({}, 2);
    EXPECT_EQ(refusal(*service, job("backwards", 65, 100'001, 100'000)),
              "The start nonce 100001 lies past the end nonce 100000: there is nothing to mine");
    EXPECT_FALSE(service->getJobSync("backwards"));
    EXPECT_EQ(service->getActiveWorkerCount("backwards"), 0);
    EXPECT_EQ(WorkerIsolate::liveCount(), 0);
    EXPECT_FALSE(stored("backwards")) << "a job that can never run was stored";
    EXPECT_TRUE(awaitTask(service->getInterruptedJobs()).isEmpty());
}

const Row kRows[] = {
    {"StopThenContinue", &JobLifecycle::stopThenContinue},
    {"PauseQuitStartContinue", &JobLifecycle::pauseQuitStartContinue},
    {"ContinueFromTheHistoryWithFourWorkersAtSpeed3", &JobLifecycle::continueFromTheHistoryWithFourWorkersAtSpeed3},
    {"ReBroadcastOfAnAcceptedTicketKeepsItsHash", &JobLifecycle::reBroadcastOfAnAcceptedTicketKeepsItsHash},
    {"QuitDuringASlowBroadcast", &JobLifecycle::quitDuringASlowBroadcast},
    {"StartPastItsEndIsRefused", &JobLifecycle::startPastItsEndIsRefused},
};

} // namespace

TEST_P(JobLifecycle, Scenario)
{
    (this->*GetParam().scenario)();
}

INSTANTIATE_TEST_SUITE_P(Rows, JobLifecycle, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
