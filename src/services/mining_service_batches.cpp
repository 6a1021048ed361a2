// MiningService: handing out batches of nonces inside windows, and the end of a job
// whose range is used up.
#include "services/mining_service.h"

#include "utils/log.h"

#include <algorithm>

void MiningService::_assignNextBatch(const QString& jobId, int workerId)
{
    if (!_activeJobRecords.contains(jobId) || !_jobWorkers.contains(jobId)) {
        logLine(QStringLiteral("Job %1 not found when trying to assign new batch to worker %2").arg(jobId).arg(workerId));
        return;
    }
    const MiningJob job = _activeJobRecords.at(jobId);
    if (job.completed) {
        logLine(QStringLiteral("Job %1 is already completed, not assigning new batch to worker %2").arg(jobId).arg(workerId));
        return;
    }
    if (_pausedJobRecords.contains(jobId)) {
        logLine(QStringLiteral("Job %1 is paused, not assigning new batch to worker %2").arg(jobId).arg(workerId));
        return;
    }
    MiningWorker* worker = _worker(jobId, workerId);
    if (!worker) {
        logLine(QStringLiteral("Worker %1 not found for job %2").arg(workerId).arg(jobId));
        return;
    }
    if (job.lastTriedNonce < worker->lastProcessedNonce)
        _activeJobRecords.insert_or_assign(jobId, job.copyWith({.lastTriedNonce = worker->lastProcessedNonce}));

    const qint64 start = _nextNonce.value(jobId, job.startNonce);
    if (_windowEnd.value(jobId) < start)
        _windowEnd[jobId] = std::min(start + kWindowSize - 1, job.endNonce);
    if (job.endNonce < start) {
        logLine(QStringLiteral("Worker %1 has completed all available nonces for job %2").arg(workerId).arg(jobId));
        *worker = worker->copyWith({.isActive = false, .status = "completed"});
        const QList<MiningWorker>& workers = _jobWorkers[jobId];
        const bool othersBusy = std::any_of(workers.cbegin(), workers.cend(), [](const MiningWorker& w) {
            return w.isActive || w.status == u"mining";
        });
        if (!othersBusy)
            _finishExhaustedJob(jobId);
        return;
    }
    const qint64 end = std::min({start + kBatchSize - 1, _windowEnd[jobId], job.endNonce});
    if (end < start) {
        logLine(QStringLiteral("Invalid range calculated: %1 to %2 for job %3").arg(start).arg(end).arg(jobId));
        return;
    }
    *worker = worker->copyWith({.lastProcessedNonce = start - 1, .currentBatchStart = start,
                                .currentBatchEnd = end, .isActive = true, .status = "mining"});
    _nextNonce[jobId] = end + 1;
    WorkerNonces nonces = job.workerLastNonces;
    nonces[workerId] = start - 1;
    _activeJobRecords.insert_or_assign(jobId, _activeJobRecords.at(jobId).copyWith({.workerLastNonces = nonces}));

    if (_workerCommandPorts.value(jobId).value(workerId))
        _sendToWorker(jobId, workerId, {{"command", "newBatch"}, {"startNonce", start}, {"endNonce", end}});
    else
        logLine(QStringLiteral("No send port available for worker %1 for job %2").arg(workerId).arg(jobId));
}

// Nothing is left to scan and no worker is busy: the job ends without a solution, like
// a stopped one, and its idle workers go.
void MiningService::_finishExhaustedJob(const QString& jobId)
{
    logLine(QStringLiteral("All workers have completed all available nonces for job %1").arg(jobId));
    _activeJobRecords.insert_or_assign(jobId, _activeJobRecords.at(jobId).copyWith({.completed = true, .successful = false}));
    if (const UpdateCallback callback = _updateCallbacks.value(jobId)) {
        callback({{"status", "completed"}, {"successful", false},
                  {"message", "All nonce ranges exhausted without finding a solution"}});
    }
    _completeJob(jobId, [jobId](const QVariantMap&) {
        logLine(QStringLiteral("Job %1 marked as completed without solution").arg(jobId));
    });
    _cleanupJob(jobId);
}
