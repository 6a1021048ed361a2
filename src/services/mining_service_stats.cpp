// MiningService: progress figures, the statistics handed to a job's callback and the
// job updates and completions it publishes.
#include "services/mining_service.h"

#include "utils/log.h"

#include <QMetaObject>

#include <algorithm>
#include <numeric>

void MiningService::_updateJobStats(const QString& jobId)
{
    JobRun* run = _run(jobId);
    if (!run)
        return;
    const MiningJob& job = run->job;
    qint64 currentNonce = job.startNonce;
    int activeWorkers = 0;
    double hashRate = 0.0;
    for (const auto& [id, slot] : run->workers) {
        if (!slot.record.isActive)
            continue;
        currentNonce = std::max(currentNonce, slot.record.lastProcessedNonce);
        ++activeWorkers;
        hashRate += slot.record.hashRate;
    }
    const qint64 range = job.endNonce - job.startNonce;
    const double progress = range >= 1 ? double(currentNonce - job.startNonce) / double(range) : 0.0;
    const double remainingTime = _calculateStableRemainingTime(
        currentNonce, job.endNonce, currentNonce - run->resumedAt, run->startedAt, run->hashRateHistory);
    // Kept in the record, so a job that no longer runs can still tell its odds.
    if (const double recent = run->meter.average(RateMeter::kMinuteMs); recent > 0)
        run->job = run->job.copyWith({.lastHashRate = recent});
    run->stats = {{"progress", progress}, {"hashRate", hashRate},
                  {"remainingTime", remainingTime}, {"activeWorkers", activeWorkers},
                  {"currentNonce", currentNonce}};
}

double MiningService::_calculateStableHashRate(qint64 processed, const LocalDateTime& startTime,
                                               QList<double>& history) const
{
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               LocalDateTime::now() - startTime)
                               .count();
    const double elapsed = double(elapsedMs) / 1000.0;
    if (elapsed <= 0.0)
        return 0.0;
    history.append(double(processed) / elapsed);
    if (history.size() > kHashRateHistoryLength)
        history.removeFirst();
    return std::accumulate(history.cbegin(), history.cend(), 0.0) / double(history.size());
}

double MiningService::_calculateStableRemainingTime(qint64 currentNonce, qint64 endNonce,
                                                    qint64 processed, const LocalDateTime& startTime,
                                                    QList<double>& history) const
{
    if (endNonce == -1)
        return 0.0;
    const double rate = _calculateStableHashRate(processed, startTime, history);
    return rate > 0.0 ? double(endNonce - currentNonce) / rate : 0.0;
}

QVariantMap MiningService::_statisticsMessage(const QString& jobId) const
{
    const JobRun* run = _run(jobId);
    const QVariantMap stats = run ? run->stats : QVariantMap();
    return {{"jobId", jobId},
            {"progress", stats.value("progress", 0.0)},
            {"hashRate", stats.value("hashRate", 0.0)},
            {"remainingTime", stats.value("remainingTime", 0.0)},
            {"currentNonce", stats.value("currentNonce", qint64(0))},
            {"activeWorkers", stats.value("activeWorkers", 0)}};
}

QVariantList MiningService::_workerDetails(const QString& jobId) const
{
    QVariantList details;
    const JobRun* run = _run(jobId);
    if (!run)
        return details;
    for (const auto& [id, slot] : run->workers) {
        const MiningWorker& w = slot.record;
        details.append(QVariantMap{{"workerId", w.id}, {"lastNonce", w.lastProcessedNonce},
                                   {"status", w.status}, {"hashRate", w.hashRate},
                                   {"startNonce", w.currentBatchStart},
                                   {"endNonce", w.currentBatchEnd}, {"isActive", w.isActive},
                                   {"rateWindows", slot.meter.windows().toMessage()}});
    }
    return details;
}

void MiningService::_broadcastJobUpdate(const QString& jobId)
{
    JobRun* run = _run(jobId);
    if (!run) {
        logLine(QStringLiteral("Job %1 not found in active jobs for broadcast update").arg(jobId));
        return;
    }
    const MiningJob& job = run->job;
    qint64 currentNonce = job.startNonce;
    double hashRate = 0.0;
    for (const auto& [id, slot] : run->workers) {
        currentNonce = std::max(currentNonce, slot.record.lastProcessedNonce);
        hashRate += slot.record.hashRate;
    }
    run->shownNonce = currentNonce;
    const qint64 range = job.endNonce - job.startNonce;
    const double progress =
        range > 0 ? std::clamp(double(currentNonce - job.startNonce) / double(range), 0.0, 1.0) : 0.0;
    const double remainingTime =
        hashRate > 0.0 && range > 0 ? double(job.endNonce - currentNonce) / hashRate : 0.0;
    _publishUpdate({{"jobId", jobId}, {"progress", progress}, {"hashRate", hashRate},
                    {"remainingTime", remainingTime}, {"currentNonce", currentNonce},
                    {"workerDetails", _workerDetails(jobId)},
                    {"rateWindows", run->meter.windows().toMessage()},
                    {"isPaused", run->isPaused()},
                    {"isCompleted", job.completed}, {"isSuccessful", job.successful}});
}

QCoro::Task<double> MiningService::getJobSpeedMultiplier(QString jobId)
{
    if (_speedMultipliers.contains(jobId))
        co_return _speedMultipliers.value(jobId);
    const std::optional<MiningJob> stored = co_await _jobService.getJob(jobId);
    co_return stored && stored->speedMultiplier ? *stored->speedMultiplier : 1.0;
}

// Listeners hear of a message after the step that published it has returned.
void MiningService::_publishUpdate(const QVariantMap& update)
{
    QMetaObject::invokeMethod(this, [this, update] { emit jobUpdates(update); }, Qt::QueuedConnection);
}

void MiningService::_publishCompletion(const QVariantMap& completion)
{
    QMetaObject::invokeMethod(this, [this, completion] { emit jobCompleted(completion); },
                              Qt::QueuedConnection);
}
