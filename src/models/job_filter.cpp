#include "models/job_filter.h"

#include <algorithm>
#include <set>

QString textOf(JobStatusFilter filter)
{
    static const char* const names[] = {"all", "active", "completed", "successful", "failed", "stopped"};
    return QStringLiteral("JobStatusFilter.") + QLatin1String(names[int(filter)]);
}

QString textOf(JobSortOption option)
{
    static const char* const names[] = {"creationTimeDesc", "creationTimeAsc", "difficultyDesc", "difficultyAsc"};
    return QStringLiteral("JobSortOption.") + QLatin1String(names[int(option)]);
}

bool passesStatus(const MiningJob& job, JobStatusFilter filter, const QStringList& running)
{
    switch (filter) {
    case JobStatusFilter::all:
        return true;
    case JobStatusFilter::active:
        return !job.completed && !job.successful && running.contains(job.id);
    case JobStatusFilter::completed:
        return job.completed;
    case JobStatusFilter::successful:
        return job.successful;
    case JobStatusFilter::failed:
        return job.completed && !job.successful;
    case JobStatusFilter::stopped:
        return !job.completed && !job.successful && !running.contains(job.id);
    }
    return false;
}

namespace {

bool given(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

bool matches(const MiningJob& job, const JobQuery& query)
{
    if (!passesStatus(job, query.statusFilter, query.running))
        return false;
    if (query.difficultyRange && query.difficultyRange->size() == 2
        && (job.difficulty < query.difficultyRange->at(0) || job.difficulty > query.difficultyRange->at(1)))
        return false;
    if (given(query.owner) && job.owner != *query.owner)
        return false;
    if (given(query.leader) && job.leader != *query.leader)
        return false;
    if (query.height && job.height != *query.height)
        return false;
    return !given(query.content) || job.content.toLower().contains(query.content->toLower());
}

void sortJobs(QList<MiningJob>& jobs, JobSortOption option)
{
    const auto order = [option](const MiningJob& a, const MiningJob& b) {
        switch (option) {
        case JobSortOption::creationTimeDesc:
            return b.startTime < a.startTime;
        case JobSortOption::creationTimeAsc:
            return a.startTime < b.startTime;
        case JobSortOption::difficultyDesc:
            return b.difficulty < a.difficulty;
        case JobSortOption::difficultyAsc:
            break;
        }
        return a.difficulty < b.difficulty;
    };
    std::stable_sort(jobs.begin(), jobs.end(), order);
}

QList<MiningJob> applyQuery(const QList<MiningJob>& jobs, const JobQuery& query)
{
    QList<MiningJob> kept;
    std::copy_if(jobs.cbegin(), jobs.cend(), std::back_inserter(kept),
                 [&query](const MiningJob& job) { return matches(job, query); });
    sortJobs(kept, query.sortBy);
    return kept;
}

JobFilterOptions JobFilterOptions::of(const QList<MiningJob>& jobs)
{
    // std::set orders texts by UTF-16 code unit, as QString's operator< does.
    std::set<QString> owners, leaders;
    std::set<qint64> heights, difficulties;
    for (const MiningJob& job : jobs) {
        owners.insert(job.owner);
        leaders.insert(job.leader);
        heights.insert(job.height);
        difficulties.insert(job.difficulty);
    }
    return {QStringList(owners.cbegin(), owners.cend()), QStringList(leaders.cbegin(), leaders.cend()),
            QList<qint64>(heights.cbegin(), heights.cend()), QList<qint64>(difficulties.cbegin(), difficulties.cend())};
}
