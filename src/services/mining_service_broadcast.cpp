// MiningService: sending a solved job's ticket to the node, right after the solution
// and again on the user's request, and recording the node's answer in the job.
#include "services/mining_service.h"

#include "utils/hash_utils.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <QDateTime>

namespace {

void logTicketFields(const MiningJob& job, qint64 nonce)
{
    logLine(QStringLiteral("  Content: %1").arg(job.content));
    logLine(QStringLiteral("  Leader: %1").arg(job.leader));
    logLine(QStringLiteral("  Height: %1").arg(job.height));
    logLine(QStringLiteral("  Owner: %1").arg(job.owner));
    logLine(QStringLiteral("  Reward Type: %1").arg(job.rewardType));
    logLine(QStringLiteral("  Nonce: %1").arg(nonce));
}

void logOutcome(const QString& heading, const QString& jobId, const QString& hash)
{
    logLine(heading);
    logLine(QStringLiteral("  Job ID: %1").arg(jobId));
    logLine(QStringLiteral("  Broadcast Hash: %1").arg(hash));
}

void logFailure(const QString& heading, const std::exception& e)
{
    logLine(heading);
    logLine(QStringLiteral("  Error: %1").arg(errorText(e)));
}

// The broadcast outcome recorded on a job; every other field is kept.
MiningJob withOutcome(MiningJob job, std::optional<QString> hash, std::optional<QString> error)
{
    job.completed = true;
    job.successful = true;
    job.broadcastSuccessful = hash.has_value();
    job.broadcastHash = hash;
    job.broadcastError = error;
    return job;
}

} // namespace

// Builds the ticket with the current second and sends it; answers the node's hash.
QCoro::Task<QString> MiningService::_sendTicket(const MiningJob& job, qint64 nonce)
{
    const qint64 timestamp = QDateTime::currentSecsSinceEpoch();
    logLine(QStringLiteral("  Timestamp: %1").arg(timestamp));
    const QString hex = HashUtils::ticketToHex(job.content, job.leader, job.height, job.owner,
                                               HashUtils::parseRewardType(job.rewardType), timestamp, nonce);
    logLine(QStringLiteral("  Generated Ticket Hex: %1").arg(hex));
    const BroadcastResponse response = co_await _nodeService.broadcastRawSupportTicket(hex);
    co_return response.hash;
}

void MiningService::_recordBroadcast(const QString& jobId, const MiningJob& outcome)
{
    _completedJobRecords.insert_or_assign(jobId, outcome);
    _activeJobRecords.erase(jobId);
}

QCoro::Task<void> MiningService::_broadcastTicket(QString jobId, MiningJob job, qint64 nonce)
{
    std::exception_ptr failure;
    try {
        logLine(QStringLiteral(" Broadcasting ticket:"));
        logTicketFields(job, nonce);
        const QString hash = co_await _sendTicket(job, nonce);
        const MiningJob updated = withOutcome(job, hash, job.broadcastError);
        _recordBroadcast(jobId, updated);
        co_await _jobService.updateJob(updated);
        logOutcome(QStringLiteral(" Broadcast successful:"), jobId, hash);
        co_return;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral(" Error broadcasting solution:"), e);
        failure = std::current_exception();
        const MiningJob failed = withOutcome(job, job.broadcastHash, errorText(e));
        _recordBroadcast(jobId, failed);
    }
    // Outside the handler: storing the failure waits, which a catch block cannot.
    co_await _jobService.updateJob(_completedJobRecords.at(jobId));
    std::rethrow_exception(failure);
}

QCoro::Task<void> MiningService::reBroadcastTicket(QString jobId)
{
    const std::optional<MiningJob> stored = co_await _jobService.getJob(jobId);
    if (!stored || !stored->completed || !stored->successful || !stored->foundNonce)
        throw MinerError(QStringLiteral("Cannot re-broadcast: Invalid job state"));
    const MiningJob job = *stored;
    std::exception_ptr failure;
    QString failureText;
    try {
        logLine(QStringLiteral(" Re-broadcasting ticket:"));
        logTicketFields(job, *job.foundNonce);
        const QString hash = co_await _sendTicket(job, *job.foundNonce);
        co_await _jobService.updateJob(withOutcome(job, hash, std::nullopt));
        logOutcome(QStringLiteral(" Re-broadcast successful:"), jobId, hash);
        co_return;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral(" Error re-broadcasting solution:"), e);
        failure = std::current_exception();
        failureText = errorText(e);
    }
    co_await _jobService.updateJob(withOutcome(job, std::nullopt, failureText));
    std::rethrow_exception(failure);
}
