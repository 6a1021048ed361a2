// MiningService: solutions, completion, clean-up, and the controls a user has over a
// running job (stop, pause, speed, cores, save, clear, shut down).
#include "services/mining_service.h"

#include "utils/json_variant.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/number_text.h"
#include "utils/start_detached.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

std::optional<double> MiningService::_speedFor(const MiningJob& job) const
{
    return _speedMultipliers.contains(job.id) ? std::optional(_speedMultipliers.value(job.id))
                                              : job.speedMultiplier;
}

QCoro::Task<void> MiningService::_handleSolution(QVariantMap message, QString jobId, MiningJob job,
                                                 UpdateCallback onHandled)
{
    auto guard = co_await _lock.lock();
    if (job.completed || !_activeJobRecords.contains(jobId)) {
        logLine(QStringLiteral("Job %1 is already completed or no longer active, ignoring solution").arg(jobId));
        co_return;
    }
    const int workerId = message.value("workerId").toInt();
    const qint64 nonce = message.value("nonce").toLongLong();
    const QString hash = message.value("hash").toString();
    logLine(QStringLiteral("Solution found by worker %1 for job %2 with nonce %3").arg(workerId).arg(jobId).arg(nonce));
    _stopAllWorkersExcept(jobId, workerId);

    WorkerNonces nonces = job.workerLastNonces;
    nonces[workerId] = nonce;
    MiningJob solved = job.copyWith({.endTime = LocalDateTime::now(), .foundNonce = nonce,
                                     .foundHash = hash, .completed = true, .successful = true,
                                     .workerLastNonces = nonces});
    solved.speedMultiplier = _speedFor(job);
    if (_activeJobRecords.contains(jobId))
        _activeJobRecords.insert_or_assign(jobId, solved);
    _completedJobRecords.insert_or_assign(jobId, solved);
    try {
        co_await _jobService.updateJob(solved);
        logLine(QStringLiteral("Solution found for job %1 saved to persistent storage").arg(jobId));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving solution for job %1 to persistent storage: %2").arg(jobId, errorText(e)));
    }
    co_await saveJobState();

    QVariantMap update = _solvedUpdate(jobId, nonce);
    try {
        co_await _broadcastTicket(jobId, solved, nonce);
        logLine(QStringLiteral("Ticket for job %1 broadcast successfully").arg(jobId));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error broadcasting ticket for job %1: %2").arg(jobId, errorText(e)));
        update.insert("broadcastError", errorText(e));
    }
    _publishUpdate(update);

    const QVariantMap found{{"jobId", jobId}, {"status", "found"},
                            {"job", jsonToVariant(solved.toJson())}, {"nonce", nonce},
                            {"hash", hash}, {"foundNonce", nonce}, {"foundHash", hash}};
    _publishCompletion(found);
    if (onHandled)
        onHandled(found);
}

QVariantMap MiningService::_solvedUpdate(const QString& jobId, qint64 nonce) const
{
    return {{"jobId", jobId}, {"progress", 1.0}, {"hashRate", 0.0}, {"remainingTime", 0.0},
            {"currentNonce", nonce}, {"workerDetails", _workerDetails(jobId)},
            {"isPaused", false}, {"isCompleted", true}, {"isSuccessful", true}};
}

void MiningService::_stopAllWorkersExcept(const QString& jobId, int winner)
{
    if (!_jobWorkers.contains(jobId))
        return;
    for (MiningWorker& worker : _jobWorkers[jobId]) {
        if (worker.id == winner)
            continue;
        worker = MiningWorker{.id = worker.id, .jobId = worker.jobId,
                              .lastProcessedNonce = worker.lastProcessedNonce,
                              .currentBatchStart = worker.currentBatchStart,
                              .currentBatchEnd = worker.currentBatchEnd, .isActive = false,
                              .lastUpdate = worker.lastUpdate, .status = "stopped",
                              .hashRate = worker.hashRate};
        _sendToWorker(jobId, worker.id, {{"command", "stop"}});
        _terminateWorker(jobId, worker.id);
        if (ReceivePort* port = _workerInboundPorts.value(jobId).value(worker.id))
            port->deleteLater(); // closing it: whatever it still holds is dropped
    }
    if (MiningWorker* w = _worker(jobId, winner))
        *w = w->copyWith({.isActive = false, .status = "solution"});
    _updateJobStats(jobId);
    _broadcastJobUpdate(jobId);
}

void MiningService::_completeJob(const QString& jobId, const UpdateCallback& onDone,
                                 std::optional<QString> error)
{
    if (!_activeJobRecords.contains(jobId)) {
        logLine(QStringLiteral("Job %1 not found for completion").arg(jobId));
        return;
    }
    const MiningJob job = _activeJobRecords.at(jobId);
    MiningJob completed = job.copyWith({.endTime = LocalDateTime::now(), .completed = true,
                                        .successful = false});
    completed.speedMultiplier = _speedFor(job);
    if (error)
        completed.error = error;
    _completedJobRecords.insert_or_assign(jobId, completed);
    _activeJobRecords.erase(jobId);
    _pausedJobRecords.erase(jobId);

    auto store = [](MiningJobService& jobs, MiningJob record) -> QCoro::Task<void> {
        try {
            co_await jobs.updateJob(record);
            logLine(QStringLiteral("Job %1 saved to persistent storage").arg(record.id));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error saving job %1 to persistent storage: %2").arg(record.id, errorText(e)));
        }
    };
    startDetached(store(_jobService, completed), QStringLiteral("Saving job %1").arg(jobId));

    const QVariantMap message{{"jobId", jobId}, {"status", "completed"},
                              {"foundNonce", QVariant()}, {"foundHash", QVariant()}};
    _publishCompletion(message);
    if (onDone)
        onDone(message);
}

// A worker that cannot build its ticket would fail on every nonce: the job ends as
// failed instead of waiting for ever.
void MiningService::_failJob(const QString& jobId, const QString& workerError)
{
    logLine(QStringLiteral("❌ Job %1 failed: %2").arg(jobId, workerError));
    _completeJob(
        jobId,
        [jobId](const QVariantMap&) { logLine(QStringLiteral("Job %1 marked as failed").arg(jobId)); },
        QStringLiteral("Exception: ") + workerError);
    _cleanupJob(jobId);
}

void MiningService::_cleanupJob(const QString& jobId)
{
    for (const QMetaObject::Connection& subscription : _workerSubscriptions.take(jobId))
        disconnect(subscription);
    for (const QPointer<ReceivePort>& port : _workerInboundPorts.take(jobId)) {
        if (port)
            port->deleteLater();
    }
    for (const int workerId : _workerContexts.value(jobId).keys())
        _terminateWorker(jobId, workerId);
    _workerContexts.remove(jobId);
    _workerCommandPorts.remove(jobId);
    _jobWorkers.remove(jobId);
    _jobStats.remove(jobId);
    _hashRateHistory.remove(jobId);
    _rateWindows.remove(jobId);
}

void MiningService::_terminateWorker(const QString& jobId, int workerId)
{
    if (WorkerIsolate* context = _workerContexts.value(jobId).value(workerId)) {
        context->kill();
        context->deleteLater();
    }
}

void MiningService::_sendToWorker(const QString& jobId, int workerId, const QVariantMap& command)
{
    if (SendPort* port = _workerCommandPorts.value(jobId).value(workerId))
        port->send(command);
}

void MiningService::_sendCommandToWorkers(const QString& jobId, const QString& command)
{
    const QList<MiningWorker> workers = _jobWorkers.value(jobId);
    if (workers.isEmpty()) {
        logLine(QStringLiteral("No workers found for job %1").arg(jobId));
        return;
    }
    for (const MiningWorker& worker : workers)
        _sendToWorker(jobId, worker.id, {{"command", command}});
}

void MiningService::stopMining(const QString& jobId)
{
    if (!_jobWorkers.contains(jobId))
        return;
    const QList<MiningWorker> workers = _jobWorkers.value(jobId);
    const std::optional<MiningJob> record = _activeJobRecords.contains(jobId)
        ? std::optional(_activeJobRecords.at(jobId))
        : std::nullopt;
    const bool paused = _pausedJobRecords.contains(jobId);
    logLine(QStringLiteral("Stopping mining job: %1 (isPaused: %2)").arg(jobId, paused ? "true" : "false"));
    for (const MiningWorker& worker : workers)
        _sendToWorker(jobId, worker.id, {{"command", "stop"}});
    _cleanupJob(jobId);

    if (paused && record) {
        logLine(QStringLiteral("Job %1 is paused, saving state without marking as completed").arg(jobId));
        startDetached(_savePausedState(jobId, *record), QStringLiteral("Saving the paused job %1").arg(jobId));
    } else if (record) {
        logLine(QStringLiteral("Job %1 is not paused, marking as completed without solution").arg(jobId));
        _completeJob(jobId, [jobId](const QVariantMap&) {
            logLine(QStringLiteral("Job %1 marked as completed without solution").arg(jobId));
        });
    }
    _activeJobRecords.erase(jobId);
    _pausedJobRecords.erase(jobId);
}

QCoro::Task<void> MiningService::_savePausedState(QString jobId, MiningJob record)
{
    auto guard = co_await _lock.lock();
    try {
        const std::optional<MiningJob> stored = co_await _jobService.getJob(jobId);
        if (stored) {
            // Named first: GCC 12 destroys an aggregate temporary inside co_await twice.
            const MiningJob saved = stored->copyWith({.lastTriedNonce = record.lastTriedNonce});
            co_await _jobService.updateJob(saved);
            logLine(QStringLiteral("Saved paused state for job %1 at nonce %2").arg(jobId).arg(record.lastTriedNonce));
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving paused state for job %1: %2").arg(jobId, errorText(e)));
    }
}

QCoro::Task<bool> MiningService::togglePause(QString jobId)
{
    {
        auto guard = co_await _lock.lock();
        if (!_activeJobRecords.contains(jobId)) {
            logLine(QStringLiteral("Cannot toggle pause: Job %1 not found").arg(jobId));
            co_return false;
        }
        if (_jobWorkers.value(jobId).isEmpty()) {
            logLine(QStringLiteral("Cannot toggle pause: No workers for job %1").arg(jobId));
            co_return false;
        }
    }
    const bool pausing = !_pausedJobRecords.contains(jobId);
    if (pausing)
        _pausedJobRecords.insert_or_assign(jobId, _activeJobRecords.at(jobId));
    else
        _pausedJobRecords.erase(jobId);
    logLine(QStringLiteral("Toggling pause state to: %1 for job: %2").arg(pausing ? "PAUSED" : "RUNNING", jobId));
    _sendCommandToWorkers(jobId, pausing ? QStringLiteral("pause") : QStringLiteral("resume"));
    co_return true;
}

QCoro::Task<void> MiningService::updateSpeed(QString jobId, double multiplier)
{
    if (!_activeJobRecords.contains(jobId))
        co_return;
    _speedMultipliers[jobId] = multiplier;
    const MiningJob updated = _activeJobRecords.at(jobId).copyWith({.speedMultiplier = multiplier});
    _activeJobRecords.insert_or_assign(jobId, updated);
    co_await _jobService.updateJob(updated);
    for (const int workerId : _workerCommandPorts.value(jobId).keys())
        _sendToWorker(jobId, workerId, {{"command", "speed"}, {"value", multiplier}});
    logLine(QStringLiteral("Updated speed multiplier for job %1 to %2").arg(jobId, realText(multiplier)));
}

void MiningService::updateCpuCores(int cores)
{
    _cpuCores = cores;
    logLine(QStringLiteral("Updated mining service to use %1 CPU cores").arg(cores));
}

QCoro::Task<void> MiningService::saveJobState()
{
    logLine(QStringLiteral("Saving state for all active and completed jobs"));
    QList<MiningJob> records;
    for (const auto& [jobId, job] : _activeJobRecords) {
        qint64 lastTried = job.lastTriedNonce;
        WorkerNonces nonces = job.workerLastNonces;
        for (const MiningWorker& worker : _jobWorkers.value(jobId)) {
            lastTried = std::max(lastTried, worker.lastProcessedNonce);
            nonces[worker.id] = worker.lastProcessedNonce;
        }
        MiningJob saved = job.copyWith({.lastTriedNonce = lastTried, .workerLastNonces = nonces});
        saved.speedMultiplier = _speedFor(job);
        records.append(saved);
    }
    for (const auto& [jobId, job] : _completedJobRecords)
        records.append(job);
    // One write for all: the store rewrites its whole list on every write.
    co_await _jobService.updateJobs(records);
}

QCoro::Task<void> MiningService::clearAllJobs()
{
    for (const QString& jobId : _jobWorkers.keys())
        stopMining(jobId);
    // Listeners hear of the stopped jobs before the clearing is done, as they would
    // with a store that takes its time.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    co_await _jobService.clearAllJobs();
}

void MiningService::dispose()
{
    for (const QString& jobId : _jobWorkers.keys())
        stopMining(jobId);
}
