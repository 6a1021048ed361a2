// MiningService: a found solution, from the worker's report to the node's answer. The
// solved record is stored first, so whatever happens to the window, the node or the
// store afterwards, the solution stays in the history and can be broadcast again.
#include "services/mining_service.h"

#include "utils/json_variant.h"
#include "utils/log.h"
#include "utils/miner_error.h"

QCoro::Task<void> MiningService::_handleSolution(QVariantMap message, QString jobId, MiningJob job,
                                                 UpdateCallback onHandled)
{
    JobRun* run = _run(jobId);
    if (job.completed || !run) {
        logLine(QStringLiteral("Job %1 is already completed or no longer active, ignoring solution").arg(jobId));
        co_return;
    }
    const int workerId = message.value("workerId").toInt();
    const qint64 nonce = message.value("nonce").toLongLong();
    logLine(QStringLiteral("Solution found by worker %1 for job %2 with nonce %3").arg(workerId).arg(jobId).arg(nonce));
    _stopAllWorkersExcept(jobId, workerId);
    const MiningJob solved = _solvedRecord(*run, message);
    run->job = solved;
    run->pausedRecord.reset();
    _refreshKeepAwake();
    _broadcastJobUpdate(jobId); // its card stops telling a rate
    const quint64 serial = run->serial;
    const Broadcasting on(*this, jobId);

    co_await _storeSolution(solved);
    QVariantMap update = _solvedUpdate(jobId, nonce);
    // Whether the node took the ticket goes with the "found" message too: a solution
    // the node never got must not read as a success.
    QVariantMap outcome;
    try {
        const QString broadcastHash = co_await _broadcastTicket(jobId, serial, solved, nonce);
        logLine(QStringLiteral("Ticket for job %1 broadcast successfully").arg(jobId));
        outcome = {{"broadcastSuccessful", true}, {"broadcastHash", broadcastHash}};
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error broadcasting ticket for job %1: %2").arg(jobId, errorText(e)));
        update.insert("broadcastError", errorText(e));
        outcome = {{"broadcastSuccessful", false}, {"broadcastError", errorText(e)}};
    }
    _publishUpdate(update);

    const QString hash = *solved.foundHash;
    QVariantMap found{{"jobId", jobId}, {"status", "found"},
                      {"job", jsonToVariant(solved.toJson())}, {"nonce", nonce},
                      {"hash", hash}, {"foundNonce", nonce}, {"foundHash", hash}};
    found.insert(outcome);
    _publishCompletion(found);
    if (onHandled)
        onHandled(found);
    // The winning worker idled until now; with the outcome told, the run is over.
    if (_run(jobId, serial))
        _cleanupJob(jobId);
}

MiningJob MiningService::_solvedRecord(const JobRun& run, const QVariantMap& message) const
{
    const int workerId = message.value("workerId").toInt();
    const qint64 nonce = message.value("nonce").toLongLong();
    const MiningJob saved = _savedState(run);
    WorkerNonces nonces = saved.workerLastNonces;
    nonces[workerId] = nonce;
    MiningJob solved = saved.copyWith({.endTime = LocalDateTime::now(), .foundNonce = nonce,
                                       .foundHash = message.value("hash").toString(),
                                       .completed = true, .successful = true,
                                       .workerLastNonces = nonces});
    if (message.contains("timestamp"))
        solved.foundTimestamp = message.value("timestamp").toLongLong();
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

QVariantMap MiningService::_solvedUpdate(const QString& jobId, qint64 nonce) const
{
    return {{"jobId", jobId}, {"progress", 1.0}, {"hashRate", 0.0}, {"remainingTime", 0.0},
            {"currentNonce", nonce}, {"workerDetails", _workerDetails(jobId)},
            {"isPaused", false}, {"isCompleted", true}, {"isSuccessful", true}};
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
    _updateJobStats(jobId);
    _broadcastJobUpdate(jobId);
}
