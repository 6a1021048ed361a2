// MiningService: handing out batches of nonces inside windows, and the end of a job
// whose range is used up.
#include "services/mining_service.h"

#include "utils/log.h"

#include <algorithm>

void MiningService::_assignNextBatch(const QString& jobId, int workerId)
{
    JobRun* run = _run(jobId);
    if (!run) {
        logLine(QStringLiteral("Job %1 not found when trying to assign new batch to worker %2").arg(jobId).arg(workerId));
        return;
    }
    const MiningJob job = run->job;
    if (job.completed) {
        logLine(QStringLiteral("Job %1 is already completed, not assigning new batch to worker %2").arg(jobId).arg(workerId));
        return;
    }
    if (run->isPaused()) {
        logLine(QStringLiteral("Job %1 is paused, not assigning new batch to worker %2").arg(jobId).arg(workerId));
        return;
    }
    WorkerSlot* slot = run->worker(workerId);
    if (!slot) {
        logLine(QStringLiteral("Worker %1 not found for job %2").arg(workerId).arg(jobId));
        return;
    }
    MiningWorker& worker = slot->record;
    if (job.lastTriedNonce < worker.lastProcessedNonce)
        run->job = run->job.copyWith({.lastTriedNonce = worker.lastProcessedNonce});

    const qint64 start = run->nextNonce;
    if (run->windowEnd < start)
        run->windowEnd = std::min(start + kWindowSize - 1, job.endNonce);
    if (job.endNonce < start) {
        logLine(QStringLiteral("Worker %1 has completed all available nonces for job %2").arg(workerId).arg(jobId));
        worker = worker.copyWith({.isActive = false, .status = "completed"});
        const bool othersBusy = std::any_of(run->workers.cbegin(), run->workers.cend(), [](const auto& entry) {
            return entry.second.record.isActive || entry.second.record.status == u"mining";
        });
        if (!othersBusy)
            _finishExhaustedJob(jobId);
        return;
    }
    const qint64 end = std::min({start + kBatchSize - 1, run->windowEnd, job.endNonce});
    if (end < start) {
        logLine(QStringLiteral("Invalid range calculated: %1 to %2 for job %3").arg(start).arg(end).arg(jobId));
        return;
    }
    worker = worker.copyWith({.lastProcessedNonce = start - 1, .currentBatchStart = start,
                              .currentBatchEnd = end, .isActive = true, .status = "mining"});
    run->nextNonce = end + 1;
    WorkerNonces nonces = job.workerLastNonces;
    nonces[workerId] = start - 1;
    run->job = run->job.copyWith({.workerLastNonces = nonces});

    if (slot->commands)
        slot->send({{"command", "newBatch"}, {"startNonce", start}, {"endNonce", end}});
    else
        logLine(QStringLiteral("No send port available for worker %1 for job %2").arg(workerId).arg(jobId));
}

// Nothing is left to scan and no worker is busy: the job ends without a solution, like
// a stopped one, and its idle workers go.
void MiningService::_finishExhaustedJob(const QString& jobId)
{
    logLine(QStringLiteral("All workers have completed all available nonces for job %1").arg(jobId));
    JobRun& run = *_run(jobId);
    run.job = run.job.copyWith({.completed = true, .successful = false});
    if (run.onUpdate) {
        run.onUpdate({{"status", "completed"}, {"successful", false},
                      {"message", "All nonce ranges exhausted without finding a solution"}});
    }
    _completeJob(jobId, [jobId](const QVariantMap&) {
        logLine(QStringLiteral("Job %1 marked as completed without solution").arg(jobId));
    });
}
