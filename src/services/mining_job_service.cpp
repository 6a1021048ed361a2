#include "services/mining_job_service.h"

#include "platform/job_list_backup.h"
#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/off_thread.h"
#include "utils/shown_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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
        co_await _moveEarlierList(*earlier, jobs, loaded);
    }
    co_await _moveBackupKeysOut();
    _isInitialized = true;
}

// Into the database in one transaction, then the old text to a backup file, and only
// once that file reads back does the list leave the preferences. A failure or a kill in
// between leaves the list in place: the next start adds only what is missing, and finds
// the backup already kept.
QCoro::Task<void> MiningJobService::_moveEarlierList(QString text, QList<MiningJob> jobs, qsizetype loaded)
{
    if (jobs.size() < loaded)
        logLine(QStringLiteral("Removed %1 duplicate job(s) during initialization").arg(loaded - jobs.size()));
    co_await _database.put(jobs, JobDatabase::Write::OnlyNew);
    const std::optional<QString> kept = co_await _keepEarlierText(text, QDateTime::currentMSecsSinceEpoch());
    if (!kept)
        co_return; // the jobs are in the database: they are used, and the list stays for the next start
    const QStringList moved{kJobsKey}; // named: GCC 12 cannot take a braced list into a co_await
    co_await _forget(moved);
    logLine(QStringLiteral("Stored jobs moved into the job database %1: %2 job(s); the old list is kept in %3")
                .arg(_database.path())
                .arg(jobs.size())
                .arg(*kept));
}

// Earlier starts kept the old list's text under "mining_jobs_backup_{ms}" in the
// preferences, which then held it for good: each goes to its own file.
QCoro::Task<void> MiningJobService::_moveBackupKeysOut()
{
    static const QRegularExpression backupKey(QStringLiteral("^mining_jobs_backup_(\\d+)$"));
    PreferencesStore& prefs = PreferencesStore::instance();
    QStringList moved;
    const QStringList keys = prefs.keys();
    for (const QString& key : keys) {
        const QRegularExpressionMatch match = backupKey.match(key);
        if (!match.hasMatch())
            continue;
        const QString text = prefs.getString(key).value_or(QString());
        const std::optional<QString> kept = co_await _keepEarlierText(text, match.captured(1).toLongLong());
        if (!kept)
            continue;
        logLine(QStringLiteral("The earlier job list kept under %1 in the preferences is now kept in %2").arg(key, *kept));
        moved << key;
    }
    co_await _forget(moved);
}

// The path of the file that now holds the text, read back; none when it could not be
// kept (told in the log), and the text is then to stay where it is.
QCoro::Task<std::optional<QString>> MiningJobService::_keepEarlierText(QString text, qint64 ms)
{
    const QString folder = QFileInfo(PreferencesStore::instance().fileName()).absolutePath();
    // Tens of megabytes for a long history: written, flushed and read back off the UI thread.
    auto keeping = runOffThread<QString>([folder, text, ms] { return JobListBackup::keep(folder, text.toUtf8(), ms); });
    try {
        const QString kept = co_await std::move(keeping);
        co_return kept;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("The earlier job list stays in the preferences, as its backup could not be kept: %1")
                    .arg(userText(e)));
    }
    co_return std::nullopt;
}

// Keys whose text is kept elsewhere leave the preferences. A write that fails keeps the
// change in memory for the next one (the store tells of it); the text is safe either way.
QCoro::Task<void> MiningJobService::_forget(QStringList keys)
{
    if (keys.isEmpty())
        co_return;
    PreferencesStore& prefs = PreferencesStore::instance();
    for (const QString& key : keys)
        prefs.remove(key);
    try {
        co_await prefs.flushed();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("The preferences without %1 are not written yet: %2").arg(keys.join(", "), userText(e)));
    }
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
    // Nothing is read out of the text before it is kept whole.
    const std::optional<QString> kept = co_await _keepEarlierText(*earlier, QDateTime::currentMSecsSinceEpoch());
    if (!kept)
        throw MinerError(QStringLiteral("The stored jobs could not be kept in a file beside the preferences %1")
                             .arg(PreferencesStore::instance().fileName()));
    const MiningJob::Salvaged salvaged = MiningJob::salvageFromText(*earlier);
    const QList<MiningJob> readable = deduplicated(salvaged.jobs);
    co_await _database.put(readable, JobDatabase::Write::OnlyNew);
    const QStringList moved{kJobsKey}; // named: GCC 12 cannot take a braced list into a co_await
    co_await _forget(moved);
    co_await _moveBackupKeysOut();
    _isInitialized = true;
    logLine(QStringLiteral("Unreadable stored jobs kept in %1; %2 readable job(s) loaded, %3 unreadable")
                .arg(*kept)
                .arg(readable.size())
                .arg(salvaged.unreadable));
    co_return SetAside{.keptAs = *kept, .loaded = readable.size(), .unreadable = salvaged.unreadable};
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

QCoro::Task<QList<MiningJob>> MiningJobService::getUnansweredTickets()
{
    const InFlight busy(_inFlight);
    co_await _ensureInitialized();
    co_return co_await _database.unansweredTickets();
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
