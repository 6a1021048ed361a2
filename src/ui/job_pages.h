#pragma once

#include "models/job_filter.h"
#include "models/mining_job.h"

#include <QAbstractListModel>
#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>

// The jobs that answer one query, read a page at a time: the first page on reset, the
// next whenever a view asks for more. A reset drops whatever an earlier query still had
// on its way, so a slow answer never lands among a newer query's rows.
class JobPages : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    enum Role { JobRole = Qt::UserRole + 1 };

    // One page of the store's answer: the jobs from `offset`, at most `limit` of them.
    using Query = std::function<QCoro::Task<QList<MiningJob>>(JobQuery query, qsizetype offset, qsizetype limit)>;

    explicit JobPages(Query query, QObject* parent = nullptr);

    // Clears the rows and reads the first page of `query`. False when a later reset
    // overtook this one (its answer was dropped); fails with the store's error.
    QCoro::Task<bool> reset(JobQuery query);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    // Reads the next page in the background; its rows are inserted when it comes.
    void fetchMore(const QModelIndex& parent = {}) override;

    const QList<MiningJob>& jobs() const { return _jobs; }
    const MiningJob& job(int row) const { return _jobs.at(row); }

signals:
    // A page after the first could not be read; the rows so far stay.
    void fetchFailed(const QString& message);

private:
    QCoro::Task<void> _fetchNext();
    void _append(QList<MiningJob> page);

    Query _query;
    JobQuery _current;
    QList<MiningJob> _jobs;
    quint64 _generation = 0;
    bool _atEnd = true;
    bool _fetching = false;
};
