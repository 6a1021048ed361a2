// MiningService: sending a solved job's ticket to the node, right after the solution
// and again on the user's request, and recording the node's answer in the job.
#include "services/mining_service.h"

#include "utils/hash_utils.h"
#include "utils/log.h"
#include "utils/miner_error.h"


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

// Builds the ticket that was hashed (a record kept from before the winning second was
// stored takes the current one) and sends it; answers the node's hash.
QCoro::Task<QString> MiningService::_sendTicket(const MiningJob& job, qint64 nonce)
{
    const qint64 timestamp = job.foundTimestamp.value_or(secondsNow(_clock));
    logLine(QStringLiteral("  Timestamp: %1").arg(timestamp));
    const QString hex = HashUtils::ticketToHex(job.content, job.leader, job.height, job.owner,
                                               HashUtils::parseRewardType(job.rewardType), timestamp, nonce);
    logLine(QStringLiteral("  Generated Ticket Hex: %1").arg(hex));
    const BroadcastResponse response = co_await _nodeService.broadcastRawSupportTicket(hex);
    co_return response.hash;
}

// The run takes the outcome unless it was stopped meanwhile; the store gets it anyway.
void MiningService::_recordBroadcast(const QString& jobId, quint64 serial, const MiningJob& outcome)
{
    if (JobRun* run = _run(jobId, serial))
        run->job = outcome;
}

QCoro::Task<QString> MiningService::_broadcastTicket(QString jobId, quint64 serial, MiningJob job, qint64 nonce)
{
    std::exception_ptr failure;
    MiningJob failed = job;
    QString hash;
    try {
        logLine(QStringLiteral(" Broadcasting ticket:"));
        logTicketFields(job, nonce);
        hash = co_await _sendTicket(job, nonce);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral(" Error broadcasting solution:"), e);
        failure = std::current_exception();
        failed = withOutcome(job, job.broadcastHash, errorText(e));
        _recordBroadcast(jobId, serial, failed);
    }
    if (!failure) {
        // The node took it, and that is the outcome: a store that fails now is logged, and
        // the solved record stored before the broadcast lets a re-broadcast confirm it.
        const MiningJob updated = withOutcome(job, hash, job.broadcastError);
        _recordBroadcast(jobId, serial, updated);
        co_await _storeOutcome(updated);
        logOutcome(QStringLiteral(" Broadcast successful:"), jobId, hash);
        co_return hash;
    }
    // Outside the handler: storing the failure waits, which a catch block cannot.
    co_await _storeOutcome(failed);
    std::rethrow_exception(failure);
}

// A failure to store a failed broadcast is logged; the broadcast's own error is the one
// passed on.
QCoro::Task<void> MiningService::_storeOutcome(MiningJob outcome)
{
    try {
        co_await _jobService.updateJob(outcome);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving job %1 to persistent storage: %2").arg(outcome.id, errorText(e)));
    }
}

MiningService::Broadcasting::Broadcasting(MiningService& service, QString jobId)
    : _service(service), _jobId(std::move(jobId))
{
    ++_service._broadcasting[_jobId];
}

MiningService::Broadcasting::~Broadcasting()
{
    if (--_service._broadcasting[_jobId] == 0)
        _service._broadcasting.remove(_jobId);
}

QCoro::Task<void> MiningService::reBroadcastTicket(QString jobId)
{
    const Broadcasting on(*this, jobId);
    const std::optional<MiningJob> stored = co_await _jobService.getJob(jobId);
    if (!stored || !stored->completed || !stored->successful || !stored->foundNonce)
        throw MinerError(QStringLiteral("Cannot re-broadcast: Invalid job state"));
    const MiningJob job = *stored;
    std::exception_ptr failure;
    QString failureText;
    bool already = false;
    try {
        logLine(QStringLiteral(" Re-broadcasting ticket:"));
        logTicketFields(job, *job.foundNonce);
        const QString hash = co_await _sendTicket(job, *job.foundNonce);
        const MiningJob updated = withOutcome(job, hash, std::nullopt);
        co_await _jobService.updateJob(updated);
        logOutcome(QStringLiteral(" Re-broadcast successful:"), jobId, hash);
        co_return;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral(" Error re-broadcasting solution:"), e);
        failure = std::current_exception();
        failureText = errorText(e);
        const auto* refusal = dynamic_cast<const NodeRefusal*>(&e);
        already = refusal && refusal->code() == NodeRefusal::kAlreadyAccepted;
    }
    // A ticket whose first broadcast was never answered (a quit, a crash) reached the
    // node after all: it holds the ticket under the hash that was found.
    if (already && !job.broadcastSuccessful && job.foundHash) {
        const MiningJob accepted = withOutcome(job, job.foundHash, std::nullopt);
        co_await _storeOutcome(accepted);
        logOutcome(QStringLiteral(" The node already holds the ticket:"), jobId, *job.foundHash);
        co_return;
    }
    // A ticket the node took stays taken: a later try that fails (the node has it
    // already, or is down) changes nothing stored. Otherwise the failure is recorded;
    // a hash is never dropped.
    if (!(job.broadcastSuccessful && job.broadcastHash)) {
        MiningJob failed = job;
        failed.broadcastError = failureText;
        co_await _storeOutcome(failed);
    }
    std::rethrow_exception(failure);
}
