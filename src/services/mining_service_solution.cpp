// MiningService: a found solution, from the worker's report to the node's answer. The
// solved record is stored first, so whatever happens to the window, the node or the
// store afterwards, the solution stays in the history and can be broadcast again.
#include "services/mining_service.h"

#include "utils/log.h"
#include "utils/miner_error.h"

QCoro::Task<void> MiningService::_handleSolution(WorkerReport solution, QString jobId)
{
    JobRun* run = _run(jobId);
    if (!run || run->job.completed) {
        logLine(QStringLiteral("Job %1 is already completed or no longer active, ignoring solution").arg(jobId));
        co_return;
    }
    const qint64 nonce = solution.nonce.value_or(solution.lastProcessedNonce);
    logLine(QStringLiteral("Solution found by worker %1 for job %2 with nonce %3").arg(solution.workerId).arg(jobId).arg(nonce));
    _stopAllWorkersExcept(jobId, solution.workerId);
    const MiningJob solved = _solvedRecord(*run, solution);
    run->job = solved;
    run->pausedRecord.reset();
    _refreshKeepAwake();
    _publishProgress(jobId); // its card stops telling a rate
    const quint64 serial = run->serial;
    const Broadcasting on(*this, jobId);

    co_await _storeSolution(solved);
    // Whether the node took the ticket goes with the outcome: a solution the node never
    // got must not read as a success.
    JobOutcome outcome{.jobId = jobId, .kind = JobOutcome::Kind::Accepted, .at = QDateTime::currentDateTime(),
                       .nonce = nonce};
    try {
        outcome.detail = co_await _broadcastTicket(jobId, serial, solved, nonce);
        logLine(QStringLiteral("Ticket for job %1 broadcast successfully").arg(jobId));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error broadcasting ticket for job %1: %2").arg(jobId, errorText(e)));
        outcome.kind = JobOutcome::Kind::BroadcastFailed;
        outcome.detail = errorText(e);
    }
    _publishCompletion(outcome);
    logLine(QStringLiteral("Solution handled for job %1").arg(jobId));
    // The winning worker idled until now; with the outcome told, the run is over.
    if (_run(jobId, serial))
        _cleanupJob(jobId);
}

MiningJob MiningService::_solvedRecord(const JobRun& run, const WorkerReport& solution) const
{
    const qint64 nonce = solution.nonce.value_or(solution.lastProcessedNonce);
    const MiningJob saved = _savedState(run);
    WorkerNonces nonces = saved.workerLastNonces;
    nonces[solution.workerId] = nonce;
    MiningJob solved = saved.copyWith({.endTime = LocalDateTime::now(), .foundNonce = nonce,
                                       .foundHash = solution.hash, .completed = true, .successful = true,
                                       .workerLastNonces = nonces});
    solved.foundTimestamp = solution.timestamp;
    return solved;
}

// Failures are logged only: the broadcast goes on whether or not the store took it.
QCoro::Task<void> MiningService::_storeSolution(MiningJob solved)
{
    try {
        co_await _jobService.updateJob(solved);
        logLine(QStringLiteral("Solution found for job %1 saved to persistent storage").arg(solved.id));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving solution for job %1 to persistent storage: %2").arg(solved.id, errorText(e)));
    }
    try {
        co_await saveJobState();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving job state: %1").arg(errorText(e)));
    }
}

void MiningService::_stopAllWorkersExcept(const QString& jobId, int winner)
{
    JobRun* run = _run(jobId);
    if (!run)
        return;
    for (auto& [id, slot] : run->workers) {
        if (id == winner)
            continue;
        const MiningWorker& w = slot.record;
        slot.record = MiningWorker{.id = w.id, .jobId = w.jobId, .lastProcessedNonce = w.lastProcessedNonce,
                                   .currentBatchStart = w.currentBatchStart,
                                   .currentBatchEnd = w.currentBatchEnd, .isActive = false,
                                   .lastUpdate = w.lastUpdate, .status = "stopped",
                                   .hashRate = w.hashRate};
        slot.send({{"command", "stop"}});
        slot.terminate();
        slot.closeInbound(); // progress it still sent must not mark it mining again
    }
    if (WorkerSlot* slot = run->worker(winner))
        slot->record = slot->record.copyWith({.isActive = false, .status = "solution"});
    _publishProgress(jobId);
}
