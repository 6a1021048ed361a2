// MiningService: handing out batches of nonces, and the end of a job
// whose range is used up.
#include "services/mining_service.h"

#include "services/mining_worker_isolate.h"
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
    WorkerSlot* slot = run->worker(workerId);
    if (!slot) {
        logLine(QStringLiteral("Worker %1 not found for job %2").arg(workerId).arg(jobId));
        return;
    }
    MiningWorker& worker = slot->record;
    const std::optional<NonceAllocator::Batch> batch = run->nonces.take(workerId, _cellsPerBatch(*run));
    _followAllocator(*run);
    if (!batch) {
        logLine(QStringLiteral("Worker %1 has completed all available nonces for job %2").arg(workerId).arg(jobId));
        worker = worker.copyWith({.isActive = false, .status = "completed"});
        if (run->nonces.usedUp() && !run->isPaused())
            _finishExhaustedJob(jobId);
        return;
    }
    const auto [start, end] = *batch;
    if (run->isHeld()) {
        // Taken but not started, so a paused job stored now shows its finished batch as
        // tried; the worker is handed it when it reports again after the resume.
        logLine(QStringLiteral("Job %1 is paused, not assigning new batch to worker %2").arg(jobId).arg(workerId));
        worker = worker.copyWith({.lastProcessedNonce = start - 1, .currentBatchStart = start,
                                  .currentBatchEnd = end, .isActive = false, .status = "paused"});
        return;
    }
    worker = worker.copyWith({.lastProcessedNonce = start - 1, .currentBatchStart = start,
                              .currentBatchEnd = end, .isActive = true, .status = "mining"});

    if (slot->commands)
        slot->send({{"command", "newBatch"}, {"startNonce", start}, {"endNonce", end}});
    else
        logLine(QStringLiteral("No send port available for worker %1 for job %2").arg(workerId).arg(jobId));
}

// A fast worker's batch lasts tens of milliseconds: at full speed a single cell would
// bring it back here thousands of times a second.
qint64 MiningService::_cellsPerBatch(const JobRun& run) const
{
    return MiningWorkerIsolate::cellsPerBatch(run.fullSpeed, _speedMultipliers.value(run.job.id, 1.0));
}

// Nothing is left to scan and no worker is busy: the job ends without a solution, like
// a stopped one, and its idle workers go.
void MiningService::_finishExhaustedJob(const QString& jobId)
{
    logLine(QStringLiteral("All workers have completed all available nonces for job %1").arg(jobId));
    JobRun& run = *_run(jobId);
    run.job = run.job.copyWith({.completed = true, .successful = false});
    _completeJob(jobId);
    logLine(QStringLiteral("Job %1 marked as completed without solution").arg(jobId));
}
