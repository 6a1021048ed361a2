#pragma once

#include "models/job_filter.h"
#include "models/mining_job.h"
#include "services/job_record_cache.h"
#include "utils/async_mutex.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The list of every job the miner has run, one record per id, written through to the
// preferences on every change. The coordinator owns the only instance.
class MiningJobService {
public:
    QCoro::Task<void> addJob(MiningJob job);
    // Replaces the stored job with the same id; an unknown id changes nothing.
    QCoro::Task<void> updateJob(MiningJob job);
    // updateJob for each of them, in one write; ids the store does not hold are skipped.
    QCoro::Task<void> updateJobs(QList<MiningJob> jobs);
    QCoro::Task<std::optional<MiningJob>> getJob(QString id);
    QCoro::Task<QList<MiningJob>> getAllJobs();
    // Jobs neither completed nor successful, in list order.
    QCoro::Task<QList<MiningJob>> getActiveJobs();
    // The stored jobs that match, in the query's order (a new list).
    QCoro::Task<QList<MiningJob>> getFilteredJobs(JobQuery query);
    QCoro::Task<void> clearAllJobs();

    // Jobs that were running when the application closed, by id, in the order they
    // were interrupted; kept under "interrupted_jobs" until each is started again.
    QStringList interruptedJobIds() const;
    void setInterrupted(const QString& id, bool interrupted);

    // Told once when writing the list starts to fail (the first failure after a
    // success), with a sentence naming the file, and once, with none, when a write
    // succeeds again. Meanwhile the list stays in memory and every change writes all of
    // it again.
    // Why the stored list cannot be read (the error's text), or none once it is loaded.
    QCoro::Task<std::optional<QString>> readProblem();
    struct SetAside {
        QString backupKey;
        qsizetype loaded = 0;
        qsizetype unreadable = 0;
    };
    // For a stored list that cannot be read: keeps its text whole under a backup key,
    // then takes the records that can be read as the list and stores them, so changes
    // are saved again. None, and nothing done, when the list can be read.
    QCoro::Task<std::optional<SetAside>> setAsideUnreadable();

    void setWriteFailureListener(std::function<void(const std::optional<QString>&)> listener);

private:
    QCoro::Task<void> _ensureInitialized();
    // One record per id; for a repeated id the first stored record wins and the ids
    // come out in the reverse order of their last occurrence.
    static QList<MiningJob> deduplicated(const QList<MiningJob>& loaded);
    // Writes the list as it stands when the store is written.
    QCoro::Task<void> save();

    QList<MiningJob> _jobList;
    JobRecordCache _records;
    bool _isInitialized = false;
    bool _writeFailing = false;
    std::function<void(const std::optional<QString>&)> _writeFailureListener;
    // Callers that arrive during the first load wait for it instead of loading again,
    // so a late load can never discard changes made after an earlier one.
    AsyncMutex _loadLock;
};
