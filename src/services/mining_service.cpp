// MiningService: construction, queries, starting a job, spawning its workers and
// routing their messages.
#include "services/mining_service.h"

#include <QPointer>

#include "models/node_settings.h"
#include "services/mining_worker_isolate.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/number_text.h"
#include "utils/start_detached.h"

#include <algorithm>
#include <utility>

MiningService& MiningService::instance()
{
    static MiningService* service = new MiningService; // lives as long as the process
    return *service;
}

MiningService::MiningService(QObject* parent, Clock clock) : QObject(parent), _clock(std::move(clock))
{
    startDetached(_initializeService(), QStringLiteral("Initializing the mining service"));
    _progressSaves.setInterval(kProgressSaveInterval);
    connect(&_progressSaves, &QTimer::timeout, this, &MiningService::_saveProgress);
    _progressSaves.start();
}

MiningService::~MiningService()
{
    dispose();
}

QCoro::Task<void> MiningService::_initializeService()
{
    // The keyring may answer after a short-lived coordinator is gone.
    const QPointer<MiningService> self(this);
    const NodeSettings settings = co_await NodeSettings::load();
    if (!self)
        co_return;
    _cpuCores = settings.cpuCores;
    _keepAwake.setEnabled(settings.keepAwakeWhileMining);
    logLine(QStringLiteral("Mining service initialized with %1 CPU cores").arg(_cpuCores));
}

JobRun* MiningService::_run(const QString& jobId)
{
    const auto found = _runs.find(jobId);
    return found == _runs.end() ? nullptr : &found->second;
}

const JobRun* MiningService::_run(const QString& jobId) const
{
    const auto found = _runs.find(jobId);
    return found == _runs.end() ? nullptr : &found->second;
}

JobRun* MiningService::_run(const QString& jobId, quint64 serial)
{
    JobRun* run = _run(jobId);
    return run && run->serial == serial ? run : nullptr;
}

QCoro::Task<std::optional<MiningJob>> MiningService::getJob(QString jobId)
{
    co_return co_await _jobService.getJob(jobId);
}

std::optional<MiningJob> MiningService::getJobSync(const QString& jobId) const
{
    const JobRun* run = _run(jobId);
    return run ? std::optional(run->job) : std::nullopt;
}

QCoro::Task<QList<MiningJob>> MiningService::getActiveJobs()
{
    co_return co_await _jobService.getActiveJobs();
}

QCoro::Task<QList<MiningJob>> MiningService::getFilteredJobs(JobQuery query, qsizetype offset, qsizetype limit)
{
    query.running = runningJobIds();
    co_return co_await _jobService.getFilteredJobs(query, offset, limit);
}

QCoro::Task<QList<MiningJob>> MiningService::getUnansweredTickets()
{
    co_return co_await _jobService.getUnansweredTickets();
}

QCoro::Task<JobFilterOptions> MiningService::getFilterOptions()
{
    co_return co_await _jobService.getFilterOptions();
}

QStringList MiningService::runningJobIds() const
{
    QStringList ids;
    for (const auto& [jobId, run] : _runs)
        ids.append(jobId);
    return ids;
}

QList<MiningJob> MiningService::getCurrentlyActiveJobs() const
{
    QList<MiningJob> jobs;
    for (const auto& [id, run] : _runs) {
        const MiningJob& job = run.job;
        if (job.completed)
            continue;
        jobs.append(MiningJob{.id = job.id, .content = job.content, .leader = job.leader,
                              .owner = job.owner, .height = job.height, .rewardType = job.rewardType,
                              .difficulty = job.difficulty, .startNonce = job.startNonce,
                              .endNonce = job.endNonce, .startTime = job.startTime,
                              .lastTriedNonce = job.lastTriedNonce, .speedMultiplier = _speedFor(job)});
    }
    return jobs;
}

int MiningService::getActiveWorkerCount(const QString& jobId) const
{
    const JobRun* run = _run(jobId);
    if (!run)
        return 0;
    return int(std::count_if(run->workers.cbegin(), run->workers.cend(),
                             [](const auto& entry) { return entry.second.record.isActive; }));
}

double MiningService::getJobRate(const QString& jobId, qint64 spanMs) const
{
    const JobRun* run = _run(jobId);
    double rate = 0.0;
    if (run) {
        for (const auto& [id, slot] : run->workers)
            rate += slot.meter.average(spanMs);
    }
    return rate;
}

MiningService::StartRequest MiningService::StartRequest::continuing(const MiningJob& job)
{
    return {.jobId = job.id, .content = job.content, .leader = job.leader, .owner = job.owner,
            .height = job.height, .rewardType = job.rewardType, .difficulty = job.difficulty,
            .startNonce = job.startNonce, .endNonce = job.endNonce,
            .resumeFromNonce = job.lastTriedNonce, .speedMultiplier = job.speedMultiplier,
            .workerLastNonces = job.workerLastNonces, .startTime = job.startTime, .miningMs = job.miningMs,
            .workerBatchEnds = job.workerBatchEnds};
}

QCoro::Task<void> MiningService::startMining(StartRequest r)
{
    // No worker is spawned past the end: such a job would neither run nor ever end.
    if (r.startNonce > r.endNonce)
        throw MinerError(QStringLiteral("The start nonce %1 lies past the end nonce %2: there is nothing to mine")
                             .arg(r.startNonce)
                             .arg(r.endNonce));
    if (_run(r.jobId)) {
        logLine(QStringLiteral("Job %1 is already running").arg(r.jobId));
        co_return;
    }
    const std::optional<MiningJob> stored = co_await _storedJob(r.jobId);
    if (_run(r.jobId)) { // another start of it got here first
        logLine(QStringLiteral("Job %1 is already running").arg(r.jobId));
        co_return;
    }
    // An ended job stays ended: mining it again would overwrite its stored outcome.
    if (stored && stored->completed)
        throw MinerError(QStringLiteral("Cannot continue a completed job"));
    JobRun& run = _beginRun(r);
    _refreshKeepAwake();
    _spawnWorkers(run);
    _markRunning(r.jobId, true);
    co_await _storeStartedJob(r.jobId, run.serial, stored.has_value());
}

// The stored record, if any. A store that cannot be read could save nothing of the
// job, whose progress and ticket would then be lost: it is not started.
QCoro::Task<std::optional<MiningJob>> MiningService::_storedJob(const QString& jobId)
{
    std::optional<QString> problem;
    try {
        co_return co_await _jobService.getJob(jobId);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading job %1 from storage: %2").arg(jobId, errorText(e)));
        problem = QString::fromUtf8(e.what());
    }
    throw MinerError(QStringLiteral("Stored jobs could not be read, so the job could not be saved: %1").arg(*problem));
}

JobRun& MiningService::_beginRun(const StartRequest& r)
{
    const NonceAllocator nonces = r.resumeFromNonce
        ? NonceAllocator(r.startNonce, r.endNonce, *r.resumeFromNonce, r.workerLastNonces.value_or(WorkerNonces()),
                         r.workerBatchEnds.value_or(WorkerNonces()))
        : NonceAllocator(r.startNonce, r.endNonce);
    const MiningJob job{.id = r.jobId, .content = r.content, .leader = r.leader, .owner = r.owner,
                        .height = r.height, .rewardType = r.rewardType, .difficulty = r.difficulty,
                        .startNonce = r.startNonce, .endNonce = r.endNonce,
                        .startTime = r.startTime.value_or(LocalDateTime::now()),
                        .lastTriedNonce = nonces.lastFullyTried(), .workerLastNonces = nonces.workerLastNonces(),
                        .speedMultiplier = r.speedMultiplier, .miningMs = r.miningMs,
                        .workerBatchEnds = nonces.workerBatchEnds()};
    if (r.speedMultiplier)
        _speedMultipliers[r.jobId] = *r.speedMultiplier;
    else if (!_speedMultipliers.contains(r.jobId))
        _speedMultipliers[r.jobId] = 1.0;

    const auto [entry, inserted] = _runs.try_emplace(
        r.jobId, JobRun{.serial = ++_lastSerial, .job = job, .nonces = nonces, .startedAt = LocalDateTime::now(),
                        .earlierMiningMs = r.miningMs.value_or(0),
                        .shownNonce = std::max(nonces.lastFullyTried(), r.startNonce), .meter = RateMeter(_clock)});
    Q_ASSERT(inserted);
    entry->second.policyPaused = _policy.pausedByPolicy();
    entry->second.fullSpeed = _policy.fullSpeed;
    return entry->second;
}

void MiningService::_spawnWorkers(JobRun& run)
{
    const MiningJob& job = run.job;
    logLine(QStringLiteral("Creating %1 workers for job %2").arg(_cpuCores).arg(job.id));
    for (int i = 0; i < _cpuCores; ++i) {
        const std::optional<NonceAllocator::Batch> batch = run.nonces.take(i, _cellsPerBatch(run));
        if (!batch)
            break;
        const MiningWorker record{.id = i, .jobId = job.id, .lastProcessedNonce = batch->start - 1,
                                  .currentBatchStart = batch->start, .currentBatchEnd = batch->end,
                                  .isActive = true, .lastUpdate = LocalDateTime::now(),
                                  .status = "initializing"};
        WorkerSlot& slot = run.workers.try_emplace(i, record, _clock).first->second;
        _createWorker(run, slot, *batch);
    }
    _followAllocator(run);
}

QCoro::Task<void> MiningService::_storeStartedJob(QString jobId, quint64 serial, bool stored)
{
    JobRun* run = _run(jobId, serial);
    if (!run)
        co_return;
    const double speed = _speedMultipliers.value(jobId, 1.0);
    run->job = run->job.copyWith({.speedMultiplier = speed});
    const MiningJob job = run->job;
    if (!stored) {
        co_await _jobService.addJob(job);
        logLine(QStringLiteral("Added new job %1 to storage with speed multiplier %2").arg(jobId, realText(speed)));
    } else {
        co_await _jobService.updateJob(job);
        logLine(QStringLiteral("Updated existing job %1 in storage with speed multiplier %2").arg(jobId, realText(speed)));
    }
}

void MiningService::_createWorker(JobRun& run, WorkerSlot& slot, NonceAllocator::Batch batch)
{
    const qint64 start = batch.start;
    const qint64 end = batch.end;
    const MiningJob& job = run.job;
    const int workerId = slot.record.id;
    slot.inbound = new ReceivePort(this);
    const QVariantMap startMessage{
        {"sendPort", QVariant::fromValue<QObject*>(slot.inbound.data())}, {"workerId", workerId},
        {"jobId", job.id}, {"content", job.content}, {"leader", job.leader},
        {"height", job.height}, {"owner", job.owner}, {"rewardType", job.rewardType},
        {"difficulty", job.difficulty}, {"startNonce", start}, {"endNonce", end},
        {"fullSpeed", run.fullSpeed}, {"lowPriority", true}};
    slot.context = MiningWorkerIsolate::spawn(startMessage, this);
    // Messages are queued to the port, so none sent before this connection is lost.
    slot.subscription = connect(
        slot.inbound, &ReceivePort::received, this,
        [this, jobId = job.id, workerId, start, end](const QVariantMap& message) {
            _onWorkerMessage(jobId, workerId, start, end, message);
        });
}

void MiningService::_onWorkerMessage(const QString& jobId, int workerId, qint64 start, qint64 end,
                                     const QVariantMap& message)
{
    if (message.contains("port")) {
        JobRun* run = _run(jobId);
        WorkerSlot* slot = run ? run->worker(workerId) : nullptr;
        if (!slot)
            return;
        QList<QVariantMap> opening{{{"command", "speed"}, {"value", _speedMultipliers.value(jobId, 1.0)}},
                                   {{"command", "newBatch"}, {"startNonce", start}, {"endNonce", end}}};
        if (run->isHeld())
            opening.append({{"command", "pause"}});
        slot->attach(message.value("port").value<SendPort*>(), opening);
        return;
    }
    std::optional<WorkerReport> report = WorkerReport::fromMessage(message);
    if (!report) {
        logLine(QStringLiteral("Unknown message from worker %1 of job %2").arg(workerId).arg(jobId));
        return;
    }
    // The port it came through says whose it is.
    report->workerId = workerId;
    report->jobId = jobId;
    _handleWorkerReport(*report);
}

void MiningService::_handleWorkerReport(const WorkerReport& report)
{
    using Kind = WorkerReport::Kind;
    const int workerId = report.workerId;
    const QString& jobId = report.jobId;
    JobRun* run = _run(jobId);
    if (!run) {
        logLine(QStringLiteral("Job %1 not found for worker update").arg(jobId));
        return;
    }
    WorkerSlot* slot = run->worker(workerId);
    if (!slot) {
        logLine(QStringLiteral("Worker %1 not found for job %2").arg(workerId).arg(jobId));
        return;
    }
    MiningWorker& worker = slot->record;
    const qint64 last = report.lastProcessedNonce;
    switch (report.kind) {
    case Kind::Ready:
    case Kind::Mining:
        worker = worker.copyWith({.isActive = true, .status = WorkerReport::nameOf(report.kind)});
        break;
    case Kind::Paused:
        worker = worker.copyWith({.isActive = false, .status = "paused"});
        break;
    case Kind::Progress: {
        _countAttempts(*run, *slot, last);
        const double rate = slot->meter.take();
        // At the worker's reading time, so the job's readings line up with its workers'.
        run->meter.takeWhenDue(kJobReadingIntervalMs, slot->meter.latestReadingMs());
        worker = worker.copyWith({.lastProcessedNonce = last, .isActive = true, .status = "mining",
                                  .hashRate = rate});
        _recordWorkerNonce(*run, workerId, last);
        _keepRecentRate(*run);
        _publishProgress(jobId);
        break;
    }
    case Kind::BatchComplete:
        _countAttempts(*run, *slot, last);
        worker = worker.copyWith({.lastProcessedNonce = last, .isActive = false, .status = "completed"});
        _recordWorkerNonce(*run, workerId, last);
        _keepRecentRate(*run);
        // Told after the hand-over, so a worker between two batches never reads as done.
        _assignNextBatch(jobId, workerId);
        if (_run(jobId))
            _publishProgress(jobId);
        break;
    case Kind::SolutionFound:
        worker = worker.copyWith({.lastProcessedNonce = report.nonce.value_or(last), .isActive = false,
                                  .status = "solution"});
        _stopAllWorkersExcept(jobId, workerId);
        startDetached(_handleSolution(report, jobId), QStringLiteral("Handling the solution of job %1").arg(jobId));
        break;
    case Kind::Error:
        _failJob(jobId, report.error);
        break;
    }
}

void MiningService::_recordWorkerNonce(JobRun& run, int workerId, qint64 nonce)
{
    run.nonces.record(workerId, nonce);
    _followAllocator(run);
}

void MiningService::_followAllocator(JobRun& run)
{
    run.job = run.job.copyWith({.lastTriedNonce = run.nonces.lastFullyTried(),
                                .workerLastNonces = run.nonces.workerLastNonces(),
                                .workerBatchEnds = run.nonces.workerBatchEnds()});
}

// A worker's own count restarts with every batch, which at higher speeds is several
// times between two reports, so attempts are counted from the nonces it reports.
void MiningService::_countAttempts(JobRun& run, WorkerSlot& slot, qint64 reportedNonce)
{
    // A worker that starts its first batch over reports a lower nonce: no attempts there.
    const qint64 attempts = std::max<qint64>(reportedNonce - slot.record.lastProcessedNonce, 0);
    slot.meter.count(attempts);
    run.meter.count(attempts);
}
