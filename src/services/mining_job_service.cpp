#include "services/mining_job_service.h"

#include "platform/preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/off_thread.h"
#include "utils/shown_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace {

const QString kInterruptedKey = QStringLiteral("interrupted_jobs");
const QString kJobsKey = QStringLiteral("mining_jobs");

} // namespace

QString MiningJobService::defaultDatabasePath()
{
    return QFileInfo(PreferencesStore::instance().fileName()).dir().filePath(QStringLiteral("jobs.sqlite"));
}

MiningJobService::MiningJobService(const QString& databasePath) : _database(databasePath) {}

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
    co_await _database.open();
    if (const std::optional<QString> earlier = PreferencesStore::instance().getString(kJobsKey)) {
        // A long list takes seconds to read: not on the UI thread.
        auto reading = runOffThread<std::pair<QList<MiningJob>, qsizetype>>([text = *earlier] {
            const QList<MiningJob> loaded = MiningJob::listFromText(text);
            return std::pair(deduplicated(loaded), loaded.size());
        });
        const auto [jobs, loaded] = co_await std::move(reading);
        co_await _moveEarlierList(jobs, loaded);
    }
    _isInitialized = true;
}

// Into the database in one transaction, then the old value to its backup key; a failure
// in between leaves the value in place, and the next start adds only what is missing.
QCoro::Task<void> MiningJobService::_moveEarlierList(QList<MiningJob> jobs, qsizetype loaded)
{
    if (jobs.size() < loaded)
        logLine(QStringLiteral("Removed %1 duplicate job(s) during initialization").arg(loaded - jobs.size()));
    co_await _database.put(jobs, JobDatabase::Write::OnlyNew);
    const MiningJob::Backup backup = co_await MiningJob::backUpStored();
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.remove(kJobsKey);
    co_await prefs.flushed();
    logLine(QStringLiteral("Stored jobs moved into the job database %1: %2 job(s); the old list is kept under %3")
                .arg(_database.path())
                .arg(jobs.size())
                .arg(backup.key));
}

QCoro::Task<std::optional<QString>> MiningJobService::readProblem()
{
    const InFlight busy(_inFlight);
    try {
        co_await _ensureInitialized();
    } catch (const std::exception& e) {
        co_return userText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MiningJobService::SetAside>> MiningJobService::setAsideUnreadable()
{
    const InFlight busy(_inFlight);
    auto guard = co_await _loadLock.lock();
    if (!_isInitialized) {
        // A file that is no database has no rows to sort out: it goes whole.
        bool unusable = false;
        try {
            co_await _database.open();
        } catch (const JobDatabase::Unusable&) {
            unusable = true;
        }
        if (unusable) {
            const QString kept = co_await _database.setAsideFile();
            logLine(QStringLiteral("The job database %1 could not be used; it is kept as %2, and a new one is started")
                        .arg(_database.path(), kept));
            co_return SetAside{.keptAs = kept, .wholeDatabase = true};
        }
    }
    const std::optional<QString> earlier = PreferencesStore::instance().getString(kJobsKey);
    if (_isInitialized || !earlier) {
        const qsizetype rows = co_await _database.setAsideUnreadable();
        if (rows == 0)
            co_return std::nullopt;
        logLine(QStringLiteral("%1 unreadable job row(s) moved to jobs_set_aside in %2").arg(rows).arg(_database.path()));
        co_return SetAside{.keptAs = QStringLiteral("jobs_set_aside"), .loaded = 0, .unreadable = rows};
    }
    try {
        MiningJob::listFromText(*earlier);
        co_return std::nullopt; // readable after all: the next operation moves it
    } catch (const std::exception&) {
    }
    co_await _database.open();
    const MiningJob::Backup backup = co_await MiningJob::backUpStored();
    const MiningJob::Salvaged salvaged = MiningJob::salvageFromText(backup.text);
    const QList<MiningJob> readable = deduplicated(salvaged.jobs);
    co_await _database.put(readable, JobDatabase::Write::OnlyNew);
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.remove(kJobsKey);
    co_await prefs.flushed();
    _isInitialized = true;
    logLine(QStringLiteral("Unreadable stored jobs kept under %1; %2 readable job(s) loaded, %3 unreadable")
                .arg(backup.key)
                .arg(readable.size())
                .arg(salvaged.unreadable));
    co_return SetAside{.keptAs = backup.key, .loaded = readable.size(), .unreadable = salvaged.unreadable};
}

QList<MiningJob> MiningJobService::deduplicated(const QList<MiningJob>& loaded)
{
    QList<MiningJob> result;
    QHash<QString, qsizetype> placeOf;
    for (auto it = loaded.crbegin(); it != loaded.crend(); ++it) {
        const auto found = placeOf.constFind(it->id);
        if (found != placeOf.cend()) {
            result[*found] = *it;
        } else {
            placeOf.insert(it->id, result.size());
            result.append(*it);
        }
    }
    return result;
}

QCoro::Task<QStringList> MiningJobService::_write(QList<MiningJob> jobs, JobDatabase::Write mode)
{
    // What an earlier failed write held goes out first, each in its newest form: a job
    // whose first write failed is not in the database yet, so a change of it is added.
    QList<MiningJob> held;
    for (const MiningJob& job : std::as_const(_unwritten)) {
        const auto newer = std::find_if(jobs.cbegin(), jobs.cend(), [&](const MiningJob& j) { return j.id == job.id; });
        held.append(newer == jobs.cend() ? job : *newer);
    }
    QList<MiningJob> rest = jobs;
    rest.removeIf([&](const MiningJob& j) {
        return std::any_of(held.cbegin(), held.cend(), [&](const MiningJob& h) { return h.id == j.id; });
    });
    try {
        QStringList stored;
        if (!held.isEmpty())
            stored = co_await _database.put(held, JobDatabase::Write::Upsert);
        stored.removeIf([&](const QString& id) {
            return std::none_of(jobs.cbegin(), jobs.cend(), [&](const MiningJob& j) { return j.id == id; });
        });
        stored += co_await _database.put(rest, mode);
        _unwritten.clear();
        if (std::exchange(_writeFailing, false) && _writeFailureListener)
            _writeFailureListener(std::nullopt);
        co_return stored;
    } catch (const std::exception& e) {
        for (const MiningJob& job : jobs) {
            _unwritten.removeIf([&](const MiningJob& held) { return held.id == job.id; });
            _unwritten.append(job);
        }
        const bool firstOfStreak = !_writeFailing;
        _writeFailing = true;
        if (firstOfStreak && _writeFailureListener)
            _writeFailureListener(QStringLiteral("Jobs could not be saved (%1). They are kept while the app runs and "
                                                 "saved again with the next change.")
                                      .arg(errorText(e)));
        throw;
    }
}

void MiningJobService::setWriteFailureListener(std::function<void(const std::optional<QString>&)> listener)
{
    _writeFailureListener = std::move(listener);
}

QCoro::Task<void> MiningJobService::addJob(MiningJob job)
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    QList<MiningJob> jobs{job};
    const QStringList replaced = co_await _write(jobs, JobDatabase::Write::Upsert);
    if (replaced.isEmpty())
        logLine(QStringLiteral("Added new job %1").arg(job.id));
    else
        logLine(QStringLiteral("Updated existing job %1 instead of adding duplicate").arg(job.id));
}

QCoro::Task<void> MiningJobService::updateJob(MiningJob job)
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    QList<MiningJob> jobs{job};
    co_await _write(jobs, JobDatabase::Write::OnlyExisting);
}

QCoro::Task<void> MiningJobService::updateJobs(QList<MiningJob> jobs)
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_await _write(jobs, JobDatabase::Write::OnlyExisting);
}

QCoro::Task<std::optional<MiningJob>> MiningJobService::getJob(QString id)
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    const auto held = std::find_if(_unwritten.cbegin(), _unwritten.cend(), [&](const MiningJob& j) { return j.id == id; });
    if (held != _unwritten.cend()) {
        const std::optional<MiningJob> newest = *held;
        co_return newest;
    }
    co_return co_await _database.get(id);
}

QCoro::Task<QList<MiningJob>> MiningJobService::getAllJobs()
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_return co_await _database.all();
}

QCoro::Task<QList<MiningJob>> MiningJobService::getActiveJobs()
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_return co_await _database.active();
}

QCoro::Task<QList<MiningJob>> MiningJobService::getFilteredJobs(JobQuery query, qsizetype offset, qsizetype limit)
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_return co_await _database.query(query, offset, limit);
}

QCoro::Task<qsizetype> MiningJobService::countFilteredJobs(JobQuery query)
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_return co_await _database.count(query);
}

QCoro::Task<JobFilterOptions> MiningJobService::getFilterOptions()
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_return co_await _database.filterOptions();
}

QCoro::Task<void> MiningJobService::clearAllJobs()
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    _unwritten.clear();
    const QList<MiningJob> none;
    co_await _database.replaceAll(none);
}

QStringList MiningJobService::interruptedJobIds() const
{
    return PreferencesStore::instance().getTextList(kInterruptedKey);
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
    PreferencesStore::instance().setTextList(kInterruptedKey, ids);
}
