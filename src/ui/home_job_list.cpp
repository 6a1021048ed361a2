#include "ui/home_job_list.h"

#include <algorithm>

namespace {

template<class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

} // namespace

HomeJobList::Effect HomeJobList::apply(const Change& change)
{
    return std::visit(
        Overloaded{
            [this](const Show& show) { return _show(show); },
            [this](const Running& running) { return _keepRunning(running); },
            [this](const JobProgress& progress) { return _update(progress); },
            [this](const SetPaused& set) {
                Row* row = _find(set.jobId);
                if (!row || row->paused == set.paused)
                    return Effect::None;
                row->paused = set.paused;
                return Effect::RowChanged;
            },
            [this](const SetSpeed& set) {
                Row* row = _find(set.jobId);
                if (!row)
                    return Effect::None;
                row->speedMultiplier = set.multiplier;
                return Effect::RowChanged;
            },
            [this](const Remove& remove) { return _remove(remove.jobId); },
            [this](const Clear&) {
                const bool had = !_rows.isEmpty();
                _rows.clear();
                return had ? Effect::Reshaped : Effect::None;
            },
        },
        change);
}

QStringList HomeJobList::jobIds() const
{
    QStringList ids;
    for (const Row& row : _rows)
        ids.append(row.jobId);
    return ids;
}

QString HomeJobList::policyLine() const
{
    for (const Row& row : _rows) {
        if (!row.paused && !row.figures.policyLine.isEmpty())
            return row.figures.policyLine;
    }
    return {};
}

const HomeJobList::Row* HomeJobList::row(const QString& jobId) const
{
    return const_cast<HomeJobList*>(this)->_find(jobId);
}

HomeJobList::Row* HomeJobList::_find(const QString& jobId)
{
    const auto it = std::find_if(_rows.begin(), _rows.end(), [&](const Row& r) { return r.jobId == jobId; });
    return it == _rows.end() ? nullptr : &*it;
}

HomeJobList::Effect HomeJobList::_show(const Show& show)
{
    if (_find(show.jobId))
        return Effect::None;
    _rows.append({.jobId = show.jobId, .figures = {.jobId = show.jobId, .currentNonce = show.currentNonce},
                  .speedMultiplier = show.speedMultiplier});
    return Effect::Reshaped;
}

HomeJobList::Effect HomeJobList::_keepRunning(const Running& running)
{
    const qsizetype before = _rows.size();
    _rows.removeIf([&](const Row& row) {
        return std::none_of(running.jobs.cbegin(), running.jobs.cend(),
                            [&](const Show& job) { return job.jobId == row.jobId; });
    });
    bool reshaped = _rows.size() != before;
    for (const Show& job : running.jobs)
        reshaped = _show(job) == Effect::Reshaped || reshaped;
    return reshaped ? Effect::Reshaped : Effect::None;
}

HomeJobList::Effect HomeJobList::_update(const JobProgress& progress)
{
    Row* row = _find(progress.jobId);
    if (!row)
        return Effect::None;
    row->figures = progress;
    return Effect::RowChanged;
}

HomeJobList::Effect HomeJobList::_remove(const QString& jobId)
{
    return _rows.removeIf([&](const Row& row) { return row.jobId == jobId; }) > 0 ? Effect::Reshaped : Effect::None;
}
