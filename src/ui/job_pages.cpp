/*
 * Feeds a list view with pages that coroutines read. reset() raises _generation, and each read
 * compares its own copy after its co_await, so only the newest query's answer reaches _append().
 * The QPointer is tested first, as the model may be gone by then and its members with it.
 */
#include "ui/job_pages.h"

#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"

#include <QPointer>

#include <exception>

JobPages::JobPages(Query query, QObject* parent) : QAbstractListModel(parent), _query(std::move(query)) {}

QCoro::Task<bool> JobPages::reset(JobQuery query)
{
    QPointer<JobPages> self(this);
    const quint64 generation = ++_generation;
    beginResetModel();
    _jobs.clear();
    _current = query;
    // Holds canFetchMore() at false until the first page is in.
    _atEnd = true;
    _fetching = false;
    endResetModel();
    QList<MiningJob> page;
    std::exception_ptr failure;
    try {
        page = co_await _query(query, 0, kPageSize);
    } catch (...) {
        // Kept for later, so that an overtaken read can return false first.
        failure = std::current_exception();
    }
    // An overtaken read tells nothing any more, not even its failure.
    if (!self || generation != _generation)
        co_return false;
    if (failure)
        std::rethrow_exception(failure);
    _append(std::move(page));
    co_return true;
}

int JobPages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_jobs.size());
}

QVariant JobPages::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _jobs.size())
        return {};
    const MiningJob& job = _jobs.at(index.row());
    if (role == Qt::DisplayRole)
        return job.id;
    if (role == JobRole)
        return QVariant::fromValue(job);
    return {};
}

bool JobPages::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !_atEnd && !_fetching;
}

void JobPages::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        startDetached(_fetchNext(), QStringLiteral("Reading more of the history"));
}

QCoro::Task<void> JobPages::_fetchNext()
{
    QPointer<JobPages> self(this);
    const quint64 generation = _generation;
    _fetching = true;
    try {
        QList<MiningJob> page = co_await _query(_current, _jobs.size(), kPageSize);
        // _fetching is left alone here: reset() has cleared it, and a newer fetch may have set it
        // again.
        if (!self || generation != _generation)
            co_return;
        _fetching = false;
        _append(std::move(page));
    } catch (const std::exception& e) {
        if (!self || generation != _generation)
            co_return;
        _fetching = false;
        // _atEnd is still false, so the view can ask for the same page again.
        emit fetchFailed(userText(e));
    }
}

void JobPages::_append(QList<MiningJob> page)
{
    // A short page is the last one.
    _atEnd = page.size() < kPageSize;
    // With exactly 100 jobs two full pages come, then an empty one sets _atEnd.
    if (page.isEmpty())
        return;
    const int first = int(_jobs.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    _jobs.append(std::move(page));
    endInsertRows();
}
