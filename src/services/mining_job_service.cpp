#include "services/mining_job_service.h"

#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace {

const QString kInterruptedKey = QStringLiteral("interrupted_jobs");

// An index, not an iterator: the list is implicitly shared with copies handed out,
// and a mutable iterator taken before the copy detaches points into the old buffer.
qsizetype indexOf(const QList<MiningJob>& jobs, const QString& id)
{
    const auto found = std::find_if(jobs.cbegin(), jobs.cend(), [&](const MiningJob& j) { return j.id == id; });
    return found == jobs.cend() ? -1 : found - jobs.cbegin();
}

} // namespace

QCoro::Task<void> MiningJobService::_ensureInitialized()
{
    if (_isInitialized)
        co_return;
    auto guard = co_await _loadLock.lock();
    if (_isInitialized)
        co_return;
    // The jobs read from a document that could not be read whole may be only some of
    // them: none is changed, nor a new one stored, until the user has chosen.
    if (const std::optional<QString> problem = PreferencesStore::instance().readProblem())
        throw MinerError(*problem);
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

QCoro::Task<std::optional<QString>> MiningJobService::readProblem()
{
    try {
        co_await _ensureInitialized();
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MiningJobService::SetAside>> MiningJobService::setAsideUnreadable()
{
    auto guard = co_await _loadLock.lock();
    if (_isInitialized)
        co_return std::nullopt;
    try {
        co_await MiningJob::loadAll();
        co_return std::nullopt; // readable after all: the next operation loads it
    } catch (const std::exception&) {
    }
    const MiningJob::Backup backup = co_await MiningJob::backUpStored();
    const MiningJob::Salvaged salvaged = MiningJob::salvageFromText(backup.text);
    _jobList = deduplicated(salvaged.jobs);
    _isInitialized = true;
    logLine(QStringLiteral("Unreadable stored jobs kept under %1; %2 readable job(s) loaded, %3 unreadable")
                .arg(backup.key)
                .arg(_jobList.size())
                .arg(salvaged.unreadable));
    try {
        co_await save();
    } catch (const std::exception& e) {
        // Told through the write-failure listener; the list is kept for the next change.
        logLine(QStringLiteral("Error saving the readable jobs: %1").arg(errorText(e)));
    }
    co_return SetAside{.backupKey = backup.key, .loaded = _jobList.size(), .unreadable = salvaged.unreadable};
}

QList<MiningJob> MiningJobService::deduplicated(const QList<MiningJob>& loaded)
{
    QList<MiningJob> result;
    for (auto it = loaded.crbegin(); it != loaded.crend(); ++it) {
        const qsizetype same = indexOf(result, it->id);
        if (same >= 0)
            result[same] = *it;
        else
            result.append(*it);
    }
    return result;
}

QCoro::Task<void> MiningJobService::save()
{
    try {
        co_await MiningJob::saveListText(_records.listText(_jobList));
    } catch (const std::exception& e) {
        const bool firstOfStreak = !_writeFailing;
        _writeFailing = true;
        if (firstOfStreak && _writeFailureListener)
            _writeFailureListener(QStringLiteral("Jobs could not be saved (%1). They are kept while the app runs and "
                                                 "saved again with the next change.")
                                      .arg(errorText(e)));
        throw;
    }
    if (std::exchange(_writeFailing, false) && _writeFailureListener)
        _writeFailureListener(std::nullopt);
}

void MiningJobService::setWriteFailureListener(std::function<void(const std::optional<QString>&)> listener)
{
    _writeFailureListener = std::move(listener);
}

QCoro::Task<void> MiningJobService::addJob(MiningJob job)
{
    co_await _ensureInitialized();
    const qsizetype same = indexOf(_jobList, job.id);
    if (same >= 0) {
        _jobList[same] = job;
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
    const qsizetype same = indexOf(_jobList, job.id);
    if (same < 0)
        co_return;
    _jobList[same] = job;
    co_await save();
}

QCoro::Task<void> MiningJobService::updateJobs(QList<MiningJob> jobs)
{
    co_await _ensureInitialized();
    bool changed = false;
    for (const MiningJob& job : jobs) {
        const qsizetype same = indexOf(_jobList, job.id);
        if (same >= 0) {
            _jobList[same] = job;
            changed = true;
        }
    }
    if (changed)
        co_await save();
}

QCoro::Task<std::optional<MiningJob>> MiningJobService::getJob(QString id)
{
    co_await _ensureInitialized();
    const qsizetype found = indexOf(_jobList, id);
    if (found < 0)
        co_return std::nullopt;
    co_return std::as_const(_jobList)[found];
}

QCoro::Task<QList<MiningJob>> MiningJobService::getAllJobs()
{
    co_await _ensureInitialized();
    // A copy, stated: QCoro's co_return moves from a non-const lvalue, which would
    // empty the held list.
    co_return std::as_const(_jobList);
}

QCoro::Task<QList<MiningJob>> MiningJobService::getActiveJobs()
{
    co_await _ensureInitialized();
    QList<MiningJob> active;
    std::copy_if(_jobList.cbegin(), _jobList.cend(), std::back_inserter(active),
                 [](const MiningJob& j) { return !j.completed && !j.successful; });
    co_return active;
}

QCoro::Task<QList<MiningJob>> MiningJobService::getFilteredJobs(JobQuery query)
{
    co_await _ensureInitialized();
    co_return applyQuery(_jobList, query);
}

QCoro::Task<void> MiningJobService::clearAllJobs()
{
    co_await _ensureInitialized();
    _jobList.clear();
    co_await save();
}

QStringList MiningJobService::interruptedJobIds() const
{
    const std::string text = PreferencesStore::instance().getString(kInterruptedKey).value_or(QString()).toStdString();
    // Only a hint for the next start: a value that is not a list of ids counts as none.
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    QStringList ids;
    if (json.is_array()) {
        for (const auto& id : json) {
            if (id.is_string())
                ids.append(QString::fromStdString(id.get<std::string>()));
        }
    }
    return ids;
}

void MiningJobService::setInterrupted(const QString& id, bool interrupted)
{
    QStringList ids = interruptedJobIds();
    if (ids.contains(id) == interrupted)
        return;
    if (interrupted)
        ids.append(id);
    else
        ids.removeAll(id);
    PreferencesStore& store = PreferencesStore::instance();
    if (ids.isEmpty()) {
        store.remove(kInterruptedKey);
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& each : ids)
        list.push_back(each.toStdString());
    store.setString(kInterruptedKey, QString::fromStdString(list.dump()));
}
