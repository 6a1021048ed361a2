#pragma once

#include "models/job_filter.h"
#include "models/mining_job.h"
#include "utils/miner_error.h"
#include "utils/serial_thread.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QSqlDatabase;

// The jobs in an SQLite database (Qt's QSQLITE driver, WAL journal): one row per job,
// keyed by its id, holding the record's JSON text exactly as the job list always stored
// it, beside indexed columns for what the history filters and sorts on and a position
// that keeps the list's order. The one connection lives on the store's own thread;
// every call runs there in the order it was made, and callers await the answer.
//
// Failures are MinerErrors that name the file once ("The job database … could not be
// opened: …"). A row whose record cannot be read fails the reads that meet it, naming
// the job, until it is set aside.
class JobDatabase {
public:
    // The open failed for what is in the file's place: nothing (0 bytes), a folder, or
    // something that is no database or is damaged. Only such a file can be set aside.
    class Unusable : public MinerError {
    public:
        using MinerError::MinerError;
    };

    explicit JobDatabase(QString path);
    ~JobDatabase();

    // Opens (making the file and its tables when new); later calls answer at once.
    QCoro::Task<void> open();
    // Moves what is in the file's place whole to "<name>.unreadable-<ms>", its journal
    // beside it under that name, so that the next call starts a new database; answers
    // the new name. For a file that open refused as Unusable.
    QCoro::Task<QString> setAsideFile();

    // How put treats a job whose id is (or is not) stored.
    enum class Write {
        Upsert,       // replaced in its place when stored, else placed last
        OnlyNew,      // placed last when not stored; a stored one is left as it is
        OnlyExisting, // replaced in its place when stored; an unknown id is skipped
    };
    // The jobs' rows written, all in one transaction. Answers the ids that were stored
    // before.
    QCoro::Task<QStringList> put(QList<MiningJob> jobs, Write mode = Write::Upsert);
    // The whole table replaced by these jobs, in this order, in one transaction.
    QCoro::Task<void> replaceAll(QList<MiningJob> jobs);
    QCoro::Task<std::optional<MiningJob>> get(QString id);
    // Every job in list order.
    QCoro::Task<QList<MiningJob>> all();
    // Jobs neither completed nor successful, in list order.
    QCoro::Task<QList<MiningJob>> active();
    // The jobs that match, in the query's order (equal ones in list order), from
    // `offset`, at most `limit` of them (all when negative).
    QCoro::Task<QList<MiningJob>> query(JobQuery query, qsizetype offset = 0, qsizetype limit = -1);
    QCoro::Task<qsizetype> count(JobQuery query);
    // Jobs with a found ticket the node neither accepted nor refused, in list order.
    QCoro::Task<QList<MiningJob>> unansweredTickets();
    QCoro::Task<JobFilterOptions> filterOptions();

    // Rows whose record cannot be read move to a table of their own ("jobs_set_aside")
    // with their text untouched; answers how many moved.
    QCoro::Task<qsizetype> setAsideUnreadable();

    const QString& path() const { return _path; }

private:
    // `work` on the store's thread with its open connection and the file's path.
    template<typename T>
    QCoro::Task<T> _withConnection(std::function<T(QSqlDatabase&, const QString&)> work);
    // The rows "SELECT <columns> FROM jobs" + `tail` gives, with `values` bound in order.
    QCoro::Task<QList<MiningJob>> _select(QString tail, QVariantList values);

    QString _path;
    QString _connection;
    SerialThread _thread; // last: joined first, while the rest still exists
};
