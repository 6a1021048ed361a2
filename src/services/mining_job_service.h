#pragma once

#include "models/job_filter.h"
#include "models/mining_job.h"
#include "platform/job_database.h"
#include "utils/async_mutex.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Every job the miner has run, one row per id in the job database beside the
// preferences ("jobs.sqlite"); each change writes its own rows. The coordinator owns the
// only instance.
//
// The list that earlier versions kept in the preferences ("mining_jobs") moves into the
// database at the first operation, once: deduplicated as it always was read (one record
// per id, the first stored one; the ids in the reverse order of their last occurrence),
// in one transaction, and the old text is kept in a file of its own beside the
// preferences (JobListBackup), as is any "mining_jobs_backup_{ms}" an earlier start left
// in them: the preferences then hold settings only.
class MiningJobService {
public:
    // The database beside the preferences the process uses now.
    static QString defaultDatabasePath();
    explicit MiningJobService(const QString& databasePath = defaultDatabasePath());

    QCoro::Task<void> addJob(MiningJob job);
    // Replaces the stored job with the same id; an unknown id changes nothing.
    QCoro::Task<void> updateJob(MiningJob job);
    // updateJob for each of them, in one write; ids the store does not hold are skipped.
    QCoro::Task<void> updateJobs(QList<MiningJob> jobs);
    QCoro::Task<std::optional<MiningJob>> getJob(QString id);
    QCoro::Task<QList<MiningJob>> getAllJobs();
    // Jobs neither completed nor successful, in list order.
    QCoro::Task<QList<MiningJob>> getActiveJobs();
    // The stored jobs that match, in the query's order (equal ones in list order), from
    // `offset`, at most `limit` of them (all when negative).
    QCoro::Task<QList<MiningJob>> getFilteredJobs(JobQuery query, qsizetype offset = 0, qsizetype limit = -1);
    QCoro::Task<qsizetype> countFilteredJobs(JobQuery query);
    // Jobs with a found ticket the node neither accepted nor refused, in list order.
    QCoro::Task<QList<MiningJob>> getUnansweredTickets();
    QCoro::Task<JobFilterOptions> getFilterOptions();
    QCoro::Task<void> clearAllJobs();

    // Jobs that were running when the application closed, by id, in the order they
    // were interrupted; kept under "interrupted_jobs" until each is started again.
    QStringList interruptedJobIds() const;
    void setInterrupted(const QString& id, bool interrupted);

    // Why the stored jobs cannot be read (the error's text), or none once they are.
    QCoro::Task<std::optional<QString>> readProblem();
    struct SetAside {
        QString keptAs; // where what could not be read is now
        qsizetype loaded = 0;
        qsizetype unreadable = 0;
        bool wholeDatabase = false; // the database's file, set aside for a new one
    };
    // For a database file that holds no database (empty, damaged): moves it whole aside,
    // and the next operation starts a new one. For an earlier version's list that cannot
    // be read: keeps its text whole in a backup file, then moves the records that can be
    // read into the database. Unreadable rows of the database move to a table of their
    // own. None, and nothing done, when everything reads.
    QCoro::Task<std::optional<SetAside>> setAsideUnreadable();

    // Told once when writing starts to fail (the first failure after a success), with a
    // sentence naming the reason, and once, with none, when a write succeeds again.
    // Meanwhile the jobs that could not be written are held here (and answered by
    // getJob) and go out with the next write.
    void setWriteFailureListener(std::function<void(const std::optional<QString>&)> listener);

    JobDatabase& database() { return _database; }
    // Whether an operation is under way. A store destroyed meanwhile would be resumed
    // into freed memory when the database answers; the application's lives as long as
    // the process, and tests wait for this before destroying theirs.
    bool isBusy() const { return _inFlight > 0; }

private:
    QCoro::Task<void> _ensureInitialized();
    QCoro::Task<void> _moveEarlierList(QString text, QList<MiningJob> jobs, qsizetype loaded);
    QCoro::Task<void> _moveBackupKeysOut();
    QCoro::Task<std::optional<QString>> _keepEarlierText(QString text, qint64 ms);
    QCoro::Task<void> _forget(QStringList keys);
    // The jobs written (with any held from a failed write), told to the listener.
    QCoro::Task<QStringList> _write(QList<MiningJob> jobs, JobDatabase::Write mode);
    // One record per id; for a repeated id the first stored record wins and the ids
    // come out in the reverse order of their last occurrence.
    static QList<MiningJob> deduplicated(const QList<MiningJob>& loaded);

    JobDatabase _database;
    bool _isInitialized = false;
    bool _writeFailing = false;
    QList<MiningJob> _unwritten; // in the order they came, each id once
    std::function<void(const std::optional<QString>&)> _writeFailureListener;
    // Callers that arrive during the first load wait for it instead of loading again.
    AsyncMutex _loadLock;
    int _inFlight = 0;
    struct InFlight {
        explicit InFlight(int& counter) : count(++counter) {}
        ~InFlight() { --count; }
        int& count;
    };
};
