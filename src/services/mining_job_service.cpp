#include "services/mining_job_service.h"

#include "utils/log.h"

#include <algorithm>

namespace {

QList<MiningJob>::iterator findById(QList<MiningJob>& jobs, const QString& id)
{
    return std::find_if(jobs.begin(), jobs.end(), [&](const MiningJob& j) { return j.id == id; });
}

} // namespace

QCoro::Task<void> MiningJobService::_ensureInitialized()
{
    if (_isInitialized)
        co_return;
    auto guard = co_await _loadLock.lock();
    if (_isInitialized)
        co_return;
    const QList<MiningJob> loaded = co_await MiningJob::loadAll();
    _jobList = deduplicated(loaded);
    if (_jobList.size() < loaded.size()) {
        logLine(QStringLiteral("Removed %1 duplicate job(s) during initialization")
                    .arg(loaded.size() - _jobList.size()));
        co_await save();
        logLine(QStringLiteral("Saved deduplicated jobs to storage"));
    }
    _isInitialized = true;
}

QList<MiningJob> MiningJobService::deduplicated(const QList<MiningJob>& loaded)
{
    QList<MiningJob> result;
    for (auto it = loaded.crbegin(); it != loaded.crend(); ++it) {
        auto same = findById(result, it->id);
        if (same != result.end())
            *same = *it;
        else
            result.append(*it);
    }
    return result;
}

QCoro::Task<void> MiningJobService::save()
{
    co_await MiningJob::saveAll(_jobList);
}

QCoro::Task<void> MiningJobService::addJob(MiningJob job)
{
    co_await _ensureInitialized();
    auto same = findById(_jobList, job.id);
    if (same != _jobList.end()) {
        *same = job;
        logLine(QStringLiteral("Updated existing job %1 instead of adding duplicate").arg(job.id));
    } else {
        _jobList.append(job);
        logLine(QStringLiteral("Added new job %1").arg(job.id));
    }
    co_await save();
}

QCoro::Task<void> MiningJobService::updateJob(MiningJob job)
{
    co_await _ensureInitialized();
    auto same = findById(_jobList, job.id);
    if (same == _jobList.end())
        co_return;
    *same = job;
    co_await save();
}

QCoro::Task<std::optional<MiningJob>> MiningJobService::getJob(QString id)
{
    co_await _ensureInitialized();
    const auto found = findById(_jobList, id);
    if (found == _jobList.end())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<QList<MiningJob>> MiningJobService::getAllJobs()
{
    co_await _ensureInitialized();
    co_return _jobList;
}

QCoro::Task<QList<MiningJob>> MiningJobService::getActiveJobs()
{
    co_await _ensureInitialized();
    QList<MiningJob> active;
    std::copy_if(_jobList.cbegin(), _jobList.cend(), std::back_inserter(active),
                 [](const MiningJob& j) { return !j.completed && !j.successful; });
    co_return active;
}

QCoro::Task<void> MiningJobService::clearAllJobs()
{
    co_await _ensureInitialized();
    _jobList.clear();
    co_await save();
}
