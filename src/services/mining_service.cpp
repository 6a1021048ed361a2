// MiningService: construction, queries, starting a job, spawning its workers and
// routing their messages.
#include "services/mining_service.h"

#include "models/node_settings.h"
#include "services/mining_worker_isolate.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "utils/start_detached.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

MiningService& MiningService::instance()
{
    static MiningService* service = new MiningService; // lives as long as the process
    return *service;
}

MiningService::MiningService(QObject* parent) : QObject(parent)
{
    startDetached(_initializeService(), QStringLiteral("Initializing the mining service"));
}

MiningService::~MiningService()
{
    dispose();
}

QCoro::Task<void> MiningService::_initializeService()
{
    const NodeSettings settings = co_await NodeSettings::load();
    _cpuCores = settings.cpuCores;
    logLine(QStringLiteral("Mining service initialized with %1 CPU cores").arg(_cpuCores));
}

QCoro::Task<std::optional<MiningJob>> MiningService::getJob(QString jobId)
{
    co_return co_await _jobService.getJob(jobId);
}

std::optional<MiningJob> MiningService::getJobSync(const QString& jobId) const
{
    if (_activeJobRecords.contains(jobId))
        return _activeJobRecords.at(jobId);
    if (_pausedJobRecords.contains(jobId))
        return _pausedJobRecords.at(jobId);
    return std::nullopt;
}

QCoro::Task<QList<MiningJob>> MiningService::getActiveJobs()
{
    co_return co_await _jobService.getActiveJobs();
}

QList<MiningJob> MiningService::getCurrentlyActiveJobs() const
{
    QList<MiningJob> jobs;
    for (const auto& [id, job] : _activeJobRecords) {
        if (job.completed)
            continue;
        jobs.append(MiningJob{.id = job.id, .content = job.content, .leader = job.leader,
                              .owner = job.owner, .height = job.height, .rewardType = job.rewardType,
                              .difficulty = job.difficulty, .startNonce = job.startNonce,
                              .endNonce = job.endNonce, .startTime = job.startTime,
                              .lastTriedNonce = job.lastTriedNonce});
    }
    return jobs;
}

int MiningService::getActiveWorkerCount(const QString& jobId) const
{
    const QList<MiningWorker> workers = _jobWorkers.value(jobId);
    return int(std::count_if(workers.cbegin(), workers.cend(),
                             [](const MiningWorker& w) { return w.isActive; }));
}

MiningWorker* MiningService::_worker(const QString& jobId, int workerId)
{
    auto list = _jobWorkers.find(jobId);
    if (list == _jobWorkers.end())
        return nullptr;
    for (MiningWorker& worker : *list) {
        if (worker.id == workerId)
            return &worker;
    }
    return nullptr;
}

QCoro::Task<void> MiningService::startMining(StartRequest r)
{
    auto guard = co_await _lock.lock();
    if (_activeJobRecords.contains(r.jobId)) {
        logLine(QStringLiteral("Job %1 is already running").arg(r.jobId));
        co_return;
    }
    _updateCallbacks[r.jobId] = r.onUpdate;
    const qint64 base = r.resumeFromNonce.value_or(r.startNonce);
    const MiningJob job{.id = r.jobId, .content = r.content, .leader = r.leader, .owner = r.owner,
                        .height = r.height, .rewardType = r.rewardType, .difficulty = r.difficulty,
                        .startNonce = r.startNonce, .endNonce = r.endNonce,
                        .startTime = LocalDateTime::now(), .lastTriedNonce = base,
                        .workerLastNonces = r.workerLastNonces.value_or(WorkerNonces()),
                        .speedMultiplier = r.speedMultiplier};
    if (r.speedMultiplier)
        _speedMultipliers[r.jobId] = *r.speedMultiplier;
    else if (!_speedMultipliers.contains(r.jobId))
        _speedMultipliers[r.jobId] = 1.0;

    _activeJobRecords.insert_or_assign(r.jobId, job);
    _hashRateHistory[r.jobId] = {};
    _jobWorkers[r.jobId] = {};
    _jobStats[r.jobId] = {{"progress", 0.0}, {"hashRate", 0.0}, {"remainingTime", 0.0},
                          {"activeWorkers", 0}, {"currentNonce", r.startNonce}};
    _nextNonce[r.jobId] = base;
    _windowEnd[r.jobId] = std::min(base + kWindowSize - 1, r.endNonce);

    _spawnWorkers(job, base, r.workerLastNonces);
    co_await _storeStartedJob(r.jobId);
}

void MiningService::_spawnWorkers(const MiningJob& job, qint64 base,
                                  const std::optional<WorkerNonces>& workerLastNonces)
{
    logLine(QStringLiteral("Creating %1 workers for job %2").arg(_cpuCores).arg(job.id));
    for (int i = 0; i < _cpuCores; ++i) {
        // A continued worker picks up right after its own last nonce.
        const bool continued = workerLastNonces && workerLastNonces->contains(i);
        const qint64 start = continued ? workerLastNonces->value(i) + 1 : base + i * kBatchSize;
        const qint64 end = std::min(start + kBatchSize - 1, _windowEnd[job.id]);
        if (start > job.endNonce)
            continue;
        _nextNonce[job.id] = std::max(_nextNonce[job.id], end + 1);
        _jobWorkers[job.id].append(MiningWorker{
            .id = i, .jobId = job.id, .lastProcessedNonce = start - 1, .currentBatchStart = start,
            .currentBatchEnd = end, .isActive = true, .lastUpdate = LocalDateTime::now(),
            .status = "initializing"});
        _createWorker(job, i, start, end);
    }
}

QCoro::Task<void> MiningService::_storeStartedJob(QString jobId)
{
    if (!_activeJobRecords.contains(jobId))
        co_return;
    const double speed = _speedMultipliers.value(jobId, 1.0);
    const MiningJob job = _activeJobRecords.at(jobId).copyWith({.speedMultiplier = speed});
    _activeJobRecords.insert_or_assign(jobId, job);
    const bool stored = (co_await _jobService.getJob(jobId)).has_value();
    if (!stored) {
        co_await _jobService.addJob(job);
        logLine(QStringLiteral("Added new job %1 to storage with speed multiplier %2").arg(jobId, realText(speed)));
    } else {
        co_await _jobService.updateJob(job);
        logLine(QStringLiteral("Updated existing job %1 in storage with speed multiplier %2").arg(jobId, realText(speed)));
    }
}

void MiningService::_createWorker(const MiningJob& job, int workerId, qint64 start, qint64 end)
{
    auto* port = new ReceivePort(this);
    _workerInboundPorts[job.id][workerId] = port;
    _workerCommandPorts[job.id];
    _workerSubscriptions[job.id];
    _rateWindows[job.id][workerId] = {QDateTime::currentMSecsSinceEpoch(), 0};

    const QVariantMap startMessage{
        {"sendPort", QVariant::fromValue<QObject*>(port)}, {"workerId", workerId},
        {"jobId", job.id}, {"content", job.content}, {"leader", job.leader},
        {"height", job.height}, {"owner", job.owner}, {"rewardType", job.rewardType},
        {"difficulty", job.difficulty}, {"startNonce", start}, {"endNonce", end}};
    _workerContexts[job.id][workerId] = MiningWorkerIsolate::spawn(startMessage, this);
    // Messages are queued to the port, so none sent before this connection is lost.
    _workerSubscriptions[job.id].append(connect(
        port, &ReceivePort::received, this,
        [this, jobId = job.id, workerId, start, end](const QVariantMap& message) {
            _onWorkerMessage(jobId, workerId, start, end, message);
        }));
}

void MiningService::_onWorkerMessage(const QString& jobId, int workerId, qint64 start, qint64 end,
                                     QVariantMap message)
{
    if (message.contains("port")) {
        _workerCommandPorts[jobId][workerId] = message.value("port").value<SendPort*>();
        _sendToWorker(jobId, workerId, {{"command", "speed"}, {"value", _speedMultipliers.value(jobId, 1.0)}});
        _sendToWorker(jobId, workerId, {{"command", "newBatch"}, {"startNonce", start}, {"endNonce", end}});
        return;
    }
    message["workerId"] = workerId;
    message["jobId"] = jobId;
    _handleWorkerUpdate(message);
    if (const UpdateCallback callback = _updateCallbacks.value(jobId))
        callback(_statisticsMessage(jobId));
}

void MiningService::_handleWorkerUpdate(const QVariantMap& message)
{
    const int workerId = message.value("workerId").toInt();
    const QString jobId = message.value("jobId").toString();
    const QString status = message.value("status").toString();
    if (!_activeJobRecords.contains(jobId)) {
        logLine(QStringLiteral("Job %1 not found for worker update").arg(jobId));
        return;
    }
    if (!_jobWorkers.contains(jobId)) {
        logLine(QStringLiteral("No workers found for job %1").arg(jobId));
        return;
    }
    MiningWorker* worker = _worker(jobId, workerId);
    if (!worker) {
        logLine(QStringLiteral("Worker %1 not found for job %2").arg(workerId).arg(jobId));
        return;
    }
    const MiningJob job = _activeJobRecords.at(jobId);
    const qint64 last = message.value("lastProcessedNonce").toLongLong();

    if (status == "ready" || status == "mining") {
        *worker = worker->copyWith({.isActive = true, .status = status});
    } else if (status == "paused") {
        *worker = worker->copyWith({.isActive = false, .status = "paused"});
    } else if (status == "progress") {
        _countAttempts(jobId, workerId, worker->lastProcessedNonce, last);
        const double rate = _workerRate(jobId, workerId);
        *worker = worker->copyWith({.lastProcessedNonce = last, .isActive = true, .status = "mining", .hashRate = rate});
        _recordWorkerNonce(jobId, workerId, last);
        _updateJobStats(jobId);
        _broadcastJobUpdate(jobId);
    } else if (status == "batchComplete") {
        _countAttempts(jobId, workerId, worker->lastProcessedNonce, last);
        *worker = worker->copyWith({.lastProcessedNonce = last, .isActive = false, .status = "completed"});
        _recordWorkerNonce(jobId, workerId, last);
        _updateJobStats(jobId);
        _broadcastJobUpdate(jobId);
        _assignNextBatch(jobId, workerId);
    } else if (status == "solutionFound") {
        *worker = worker->copyWith({.lastProcessedNonce = message.value("nonce").toLongLong(),
                                    .isActive = false, .status = "solution"});
        _stopAllWorkersExcept(jobId, workerId);
        startDetached(_handleSolution(message, jobId, job,
                                      [jobId](const QVariantMap&) {
                                          logLine(QStringLiteral("Solution handled for job %1").arg(jobId));
                                      }),
                      QStringLiteral("Handling the solution of job %1").arg(jobId));
    } else if (status == "error") {
        _failJob(jobId, message.value("error").toString());
    }
}

void MiningService::_recordWorkerNonce(const QString& jobId, int workerId, qint64 nonce)
{
    MiningJob& job = _activeJobRecords.at(jobId);
    WorkerNonces nonces = job.workerLastNonces;
    nonces[workerId] = nonce;
    job = job.copyWith({.workerLastNonces = nonces});
}

void MiningService::_countAttempts(const QString& jobId, int workerId, qint64 from, qint64 to)
{
    // A worker that starts its first batch over reports a lower nonce: no attempts there.
    _rateWindows[jobId][workerId].attempts += std::max<qint64>(to - from, 0);
}

// Attempts per second since the worker's previous progress report (reports are at
// least a second apart); the window then starts afresh.
double MiningService::_workerRate(const QString& jobId, int workerId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    RateWindow& window = _rateWindows[jobId][workerId];
    const qint64 elapsedMs = std::max<qint64>(now - window.startedAtMs, 1);
    const double rate = double(window.attempts) * 1000.0 / double(elapsedMs);
    window = {now, 0};
    return rate;
}
