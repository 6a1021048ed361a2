// MiningService: completion without a solution, clean-up, and the controls a user has
// over a running job (stop, pause, speed, cores, save, clear, shut down).
#include "services/mining_service.h"

#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/number_text.h"
#include "utils/start_detached.h"

#include <QTimer>

#include <algorithm>

#include <qcoro/qcorotimer.h>

namespace {

// For support: where the job goes on from after a crash, beside what its card showed.
QString savedProgressLine(const MiningJob& saved, qint64 shownNonce)
{
    QStringList workers;
    for (auto it = saved.workerLastNonces.cbegin(); it != saved.workerLastNonces.cend(); ++it)
        workers.append(QStringLiteral("worker %1 at %2").arg(it.key()).arg(it.value()));
    return QStringLiteral("Saved progress of job %1 at nonce %2 (current nonce %3; %4)")
        .arg(saved.id).arg(saved.lastTriedNonce).arg(shownNonce).arg(workers.join(QStringLiteral(", ")));
}

} // namespace

std::optional<double> MiningService::_speedFor(const MiningJob& job) const
{
    return _speedMultipliers.contains(job.id) ? std::optional(_speedMultipliers.value(job.id))
                                              : job.speedMultiplier;
}

// Ends the job without a solution and cleans it up; its record is stored once, here.
void MiningService::_completeJob(const QString& jobId, std::optional<QString> error)
{
    const JobRun* run = _run(jobId);
    if (!run) {
        logLine(QStringLiteral("Job %1 not found for completion").arg(jobId));
        return;
    }
    MiningJob completed = _savedState(*run).copyWith({.endTime = LocalDateTime::now(), .completed = true,
                                                      .successful = false});
    if (error)
        completed.error = error;
    _cleanupJob(jobId);

    auto store = [](MiningJobService& jobs, MiningJob record) -> QCoro::Task<void> {
        try {
            co_await jobs.updateJob(record);
            logLine(QStringLiteral("Job %1 saved to persistent storage").arg(record.id));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error saving job %1 to persistent storage: %2").arg(record.id, errorText(e)));
        }
    };
    startDetached(store(_jobService, completed), QStringLiteral("Saving job %1").arg(jobId));

    // A failed job is not one that found nothing.
    _publishCompletion({.jobId = jobId, .kind = error ? JobOutcome::Kind::Failed : JobOutcome::Kind::NoSolution,
                        .detail = error.value_or(QString()), .at = QDateTime::currentDateTime()});
}

// A worker that cannot build its ticket would fail on every nonce: the job ends as
// failed instead of waiting for ever.
void MiningService::_failJob(const QString& jobId, const QString& workerError)
{
    logLine(QStringLiteral("❌ Job %1 failed: %2").arg(jobId, workerError));
    _completeJob(jobId, QStringLiteral("Exception: ") + workerError);
    logLine(QStringLiteral("Job %1 marked as failed").arg(jobId));
}

// The run's worker slots close their ports and end their workers as they go.
void MiningService::_cleanupJob(const QString& jobId)
{
    _runs.erase(jobId);
    _markRunning(jobId, false);
    _refreshKeepAwake();
}

// A job stays marked from its start until it ends, pauses or is interrupted at quit: a
// mark still there at the next start is a job the process never saw to its end (a crash,
// a power cut), listed with the interrupted ones.
void MiningService::_markRunning(const QString& jobId, bool running)
{
    try {
        _jobService.setInterrupted(jobId, running);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving job %1 to persistent storage: %2").arg(jobId, errorText(e)));
    }
}

// The running jobs' progress, in one write; paused ones have not moved since they were
// saved, and solved ones keep the record stored with their solution.
void MiningService::_saveProgress()
{
    QList<MiningJob> records;
    QStringList told;
    for (const auto& [jobId, run] : _runs) {
        if (run.job.completed || run.isPaused() || run.isSolved())
            continue;
        records.append(_savedState(run));
        told.append(savedProgressLine(records.last(), run.shownNonce));
    }
    if (records.isEmpty())
        return;
    // Told once written, so a line in the log is progress that a crash no longer costs.
    auto store = [](MiningJobService& jobs, QList<MiningJob> stored, QStringList lines) -> QCoro::Task<void> {
        co_await jobs.updateJobs(stored);
        for (const QString& line : std::as_const(lines))
            logLine(line);
    };
    startDetached(store(_jobService, records, told), QStringLiteral("Storing the running jobs' progress"));
}

void MiningService::_refreshKeepAwake()
{
    _keepAwake.setMining(std::any_of(_runs.cbegin(), _runs.cend(),
                                     [](const auto& entry) { return !entry.second.isHeld(); }));
}

void MiningService::_sendCommandToWorkers(const QString& jobId, const QString& command)
{
    const JobRun* run = _run(jobId);
    if (!run || run->workers.empty()) {
        logLine(QStringLiteral("No workers found for job %1").arg(jobId));
        return;
    }
    for (const auto& [id, slot] : run->workers)
        slot.send({{"command", command}});
}

// The user's stop: the job keeps where it stands and can be continued later; only a used-up
// range ends a job without a solution.
void MiningService::stopMining(const QString& jobId)
{
    const JobRun* run = _run(jobId);
    if (!run)
        return;
    const bool solved = run->isSolved();
    const MiningJob record = _savedState(*run);
    logLine(QStringLiteral("Stopping mining job: %1 (isPaused: %2)").arg(jobId, run->isPaused() ? "true" : "false"));
    _endRun(jobId);
    if (solved) {
        // Stored as found before its broadcast began; that outcome must not be replaced.
        logLine(QStringLiteral("Job %1 has found a solution, keeping it").arg(jobId));
        return;
    }
    startDetached(_saveStoppedState(jobId, record), QStringLiteral("Saving the stopped job %1").arg(jobId));
}

// Its workers go; listeners hear that it stopped.
void MiningService::_endRun(const QString& jobId)
{
    const JobRun* run = _run(jobId);
    const bool solved = run->isSolved();
    for (const auto& [id, slot] : run->workers)
        slot.send({{"command", "stop"}});
    _cleanupJob(jobId);
    if (!solved)
        _publishCompletion({.jobId = jobId, .kind = JobOutcome::Kind::Stopped, .at = QDateTime::currentDateTime()});
}

// Over the stored record, which a solution or a re-broadcast may have made newer than
// what the run holds: only the search's own figures are taken from the run.
QCoro::Task<void> MiningService::_saveStoppedState(QString jobId, MiningJob record)
{
    try {
        const std::optional<MiningJob> stored = co_await _jobService.getJob(jobId);
        if (stored) {
            // Named first: GCC 12 destroys an aggregate temporary inside co_await twice.
            const MiningJob saved = stored->copyWith({.lastTriedNonce = record.lastTriedNonce,
                                                      .workerLastNonces = record.workerLastNonces,
                                                      .speedMultiplier = record.speedMultiplier,
                                                      .lastHashRate = record.lastHashRate,
                                                      .miningMs = record.miningMs,
                                                      .workerBatchEnds = record.workerBatchEnds});
            co_await _jobService.updateJob(saved);
            logLine(QStringLiteral("Saved stopped job %1 at nonce %2").arg(jobId).arg(record.lastTriedNonce));
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving stopped job %1: %2").arg(jobId, errorText(e)));
    }
}

QCoro::Task<MiningService::PauseToggle> MiningService::togglePause(QString jobId)
{
    JobRun* run = _run(jobId);
    if (!run) {
        logLine(QStringLiteral("Cannot toggle pause: Job %1 not found").arg(jobId));
        co_return PauseToggle::NotRunning;
    }
    if (run->isSolved()) {
        logLine(QStringLiteral("Cannot toggle pause: Job %1 has found a solution").arg(jobId));
        co_return PauseToggle::Solved;
    }
    if (run->workers.empty()) {
        logLine(QStringLiteral("Cannot toggle pause: No workers for job %1").arg(jobId));
        co_return PauseToggle::NotRunning;
    }
    const bool pausing = !run->isPaused();
    logLine(QStringLiteral("Toggling pause state to: %1 for job: %2").arg(pausing ? "PAUSED" : "RUNNING", jobId));
    if (pausing) {
        // A job the policy holds becomes the user's pause: it stays paused when the reason ends.
        const bool workersMining = !run->policyPaused;
        run->pausedRecord = run->job;
        run->policyPaused = false;
        if (workersMining)
            _sendCommandToWorkers(jobId, QStringLiteral("pause"));
    } else {
        run->pausedRecord.reset();
        // Handed back to the policy, which may hold it still (on battery, outside the hours).
        run->policyPaused = _policy.pausedByPolicy();
        if (!run->policyPaused)
            _sendCommandToWorkers(jobId, QStringLiteral("resume"));
    }
    _markRunning(jobId, !pausing);
    _refreshKeepAwake();
    co_return pausing ? PauseToggle::Paused : PauseToggle::Resumed;
}

// The workers hear first: a store that fails to write (told by its own banner) must not
// leave the slider and the workers at odds.
QCoro::Task<void> MiningService::updateSpeed(QString jobId, double multiplier)
{
    JobRun* run = _run(jobId);
    if (!run)
        co_return;
    _speedMultipliers[jobId] = multiplier;
    run->job = run->job.copyWith({.speedMultiplier = multiplier});
    for (const auto& [id, slot] : run->workers)
        slot.send({{"command", "speed"}, {"value", multiplier}});
    logLine(QStringLiteral("Updated speed multiplier for job %1 to %2").arg(jobId, realText(multiplier)));
    const MiningJob updated = run->job;
    co_await _jobService.updateJob(updated);
}

void MiningService::applyPolicy(const PolicyDecision& decision)
{
    if (decision == _policy)
        return;
    _policy = decision;
    logLine(QStringLiteral("Mining policy: %1%2").arg(decision.fullSpeed ? "full speed" : "gentle",
                                                       decision.line.isEmpty() ? QString() : " · " + decision.line));
    for (auto& [jobId, run] : _runs) {
        if (!run.isSolved() && !run.job.completed)
            _followPolicy(run);
    }
    _refreshKeepAwake();
}

void MiningService::_followPolicy(JobRun& run)
{
    const QString& jobId = run.job.id;
    if (run.fullSpeed != _policy.fullSpeed) {
        run.fullSpeed = _policy.fullSpeed;
        for (const auto& [id, slot] : run.workers)
            slot.send({{"command", "power"}, {"full", run.fullSpeed}});
    }
    const bool hold = _policy.pausedByPolicy();
    if (!run.isPaused() && hold != run.policyPaused) {
        run.policyPaused = hold;
        logLine(QStringLiteral("Job %1 %2 by the mining policy").arg(jobId, hold ? "paused" : "resumed"));
        _sendCommandToWorkers(jobId, hold ? QStringLiteral("pause") : QStringLiteral("resume"));
    }
    _publishProgress(jobId);
}

void MiningService::updateCpuCores(int cores)
{
    _cpuCores = cores;
    logLine(QStringLiteral("Updated mining service to use %1 CPU cores").arg(cores));
}

void MiningService::_tellKeepAwakeRefused()
{
    if (std::exchange(_toldKeepAwakeRefused, true))
        return;
    emit keepAwakeRefused(QStringLiteral("This computer cannot be kept awake while mining: no power manager "
                                         "answered. Change its sleep settings if your jobs must run on."));
}

void MiningService::updateKeepAwake(bool on)
{
    _keepAwake.setEnabled(on);
    logLine(QStringLiteral("Updated mining service to keep the computer awake while mining: %1")
                .arg(on ? QStringLiteral("true") : QStringLiteral("false")));
}

// A running job's record with the progress its workers reported.
MiningJob MiningService::_savedState(const JobRun& run) const
{
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(LocalDateTime::now() - run.startedAt);
    MiningJob saved = run.job.copyWith({.miningMs = run.earlierMiningMs + ran.count()});
    saved.speedMultiplier = _speedFor(run.job);
    return saved;
}

// Progress of the running jobs. An ended job's record was stored when it ended and is
// not written again: that would undo a newer outcome stored since (a re-broadcast).
QCoro::Task<void> MiningService::saveJobState()
{
    logLine(QStringLiteral("Saving state for all active and completed jobs"));
    QList<MiningJob> records;
    for (const auto& [jobId, run] : _runs) {
        if (!run.job.completed)
            records.append(_savedState(run));
    }
    // One write for all: one transaction.
    co_await _jobService.updateJobs(records);
}

QCoro::Task<void> MiningService::clearAllJobs()
{
    QStringList jobIds;
    for (const auto& [jobId, run] : _runs)
        jobIds.append(jobId);
    // Nothing of them is stored: the clearing would race with it.
    for (const QString& jobId : jobIds)
        _endRun(jobId);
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
    QStringList jobIds;
    for (const auto& [jobId, run] : _runs)
        jobIds.append(jobId);
    for (const QString& jobId : jobIds)
        _interruptJob(jobId);
}

// Closing the application is not the user's stop: the job keeps its progress and
// stays continuable, and nothing is published as completed.
void MiningService::_interruptJob(const QString& jobId)
{
    const JobRun* run = _run(jobId);
    if (!run)
        return;
    if (run->isSolved()) {
        stopMining(jobId);
        return;
    }
    const bool paused = run->isPaused();
    const MiningJob saved = _savedState(*run);
    const qint64 shownNonce = run->shownNonce;
    logLine(QStringLiteral("Interrupting mining job: %1 at nonce %2").arg(jobId).arg(saved.lastTriedNonce));
    for (const auto& [id, slot] : run->workers)
        slot.send({{"command", "stop"}});
    _cleanupJob(jobId);
    if (!paused)
        _markRunning(jobId, true);
    auto store = [](MiningJobService& jobs, MiningJob record, qint64 shown) -> QCoro::Task<void> {
        co_await jobs.updateJob(record);
        logLine(QStringLiteral("Saved interrupted job %1 at nonce %2 (current nonce %3)")
                    .arg(record.id).arg(record.lastTriedNonce).arg(shown));
    };
    startDetached(store(_jobService, saved, shownNonce), QStringLiteral("Saving job %1").arg(jobId));
}

QCoro::Task<QList<MiningJob>> MiningService::getInterruptedJobs()
{
    const QStringList ids = _jobService.interruptedJobIds();
    QList<MiningJob> jobs;
    for (const QString& id : ids) {
        const std::optional<MiningJob> stored = co_await _jobService.getJob(id);
        if (stored && !stored->completed && !_run(id))
            jobs.append(*stored);
    }
    co_return jobs;
}
