// MiningService: progress figures, and the job updates and completions it publishes.
#include "services/mining_service.h"

#include "utils/log.h"

#include <QMetaObject>

#include <algorithm>

// Kept in the record, so a job that no longer runs can still tell its odds.
void MiningService::_keepRecentRate(JobRun& run)
{
    if (const double recent = run.meter.average(RateMeter::kMinuteMs); recent > 0)
        run.job = run.job.copyWith({.lastHashRate = recent});
}

JobProgress MiningService::_progressOf(const JobRun& run) const
{
    const MiningJob& job = run.job;
    JobProgress progress{.jobId = job.id, .currentNonce = job.startNonce,
                         .rateWindows = run.meter.windows(), .isPaused = run.isPaused(),
                         .isSolved = run.isSolved(), .isPolicyPaused = run.policyPaused,
                         .fullSpeed = run.fullSpeed && !run.isHeld(),
                         .policyLine = run.isPaused() ? QString() : _policy.line};
    for (const auto& [id, slot] : run.workers) {
        const MiningWorker& w = slot.record;
        progress.currentNonce = std::max(progress.currentNonce, w.lastProcessedNonce);
        // A worker that no longer mines (paused, stopped, past the ticket) adds no rate.
        if (w.isActive) {
            progress.hashRate += w.hashRate;
            ++progress.activeWorkers;
        }
        progress.workers.append({.record = w, .rateWindows = slot.meter.windows()});
    }
    const qint64 range = job.endNonce - job.startNonce;
    if (range > 0) {
        progress.progress = std::clamp(double(progress.currentNonce - job.startNonce) / double(range), 0.0, 1.0);
        if (progress.hashRate > 0.0)
            progress.remainingTime = double(job.endNonce - progress.currentNonce) / progress.hashRate;
    }
    return progress;
}

void MiningService::_publishProgress(const QString& jobId)
{
    JobRun* run = _run(jobId);
    if (!run) {
        logLine(QStringLiteral("Job %1 not found in active jobs for broadcast update").arg(jobId));
        return;
    }
    const JobProgress progress = _progressOf(*run);
    run->shownNonce = progress.currentNonce;
    QMetaObject::invokeMethod(this, [this, progress] { emit jobUpdates(progress); }, Qt::QueuedConnection);
}

QCoro::Task<double> MiningService::getJobSpeedMultiplier(QString jobId)
{
    if (_speedMultipliers.contains(jobId))
        co_return _speedMultipliers.value(jobId);
    const std::optional<MiningJob> stored = co_await _jobService.getJob(jobId);
    co_return stored && stored->speedMultiplier ? *stored->speedMultiplier : 1.0;
}

// Listeners hear of an outcome after the step that published it has returned.
void MiningService::_publishCompletion(const JobOutcome& outcome)
{
    QMetaObject::invokeMethod(this, [this, outcome] { emit jobCompleted(outcome); }, Qt::QueuedConnection);
}
