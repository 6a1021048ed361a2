#pragma once

#include "models/mining_job.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Which stored jobs the history lists, and in what order. One pure place decides it,
// for the job store's query and for anything else that filters or sorts jobs.
// "active" jobs are mining now; "stopped" ones have not ended and can be continued.
enum class JobStatusFilter { all, active, completed, successful, failed, stopped };
enum class JobSortOption { creationTimeDesc, creationTimeAsc, difficultyDesc, difficultyAsc };

inline constexpr JobStatusFilter kAllStatusFilters[] = {JobStatusFilter::all, JobStatusFilter::active,
                                                        JobStatusFilter::completed, JobStatusFilter::successful,
                                                        JobStatusFilter::failed, JobStatusFilter::stopped};
inline constexpr JobSortOption kAllSortOptions[] = {JobSortOption::creationTimeDesc, JobSortOption::creationTimeAsc,
                                                    JobSortOption::difficultyDesc, JobSortOption::difficultyAsc};

// "JobStatusFilter.all", "JobSortOption.creationTimeDesc", …
QString textOf(JobStatusFilter filter);
QString textOf(JobSortOption option);

// The query's arguments; what is none (or empty text) does not filter.
struct JobQuery {
    JobSortOption sortBy = JobSortOption::creationTimeDesc;
    JobStatusFilter statusFilter = JobStatusFilter::all;
    // [lowest, highest], both included; a list of any other length is ignored.
    std::optional<QList<qint64>> difficultyRange{};
    std::optional<qint64> height{};
    std::optional<QString> owner{};   // exact, letter case included
    std::optional<QString> leader{};  // exact
    std::optional<QString> content{}; // part of the content, letter case ignored
    // The ids of the jobs mining now, which tell active jobs from stopped ones; the
    // coordinator fills it in.
    QStringList running{};

    bool operator==(const JobQuery&) const = default;
};

bool passesStatus(const MiningJob& job, JobStatusFilter filter, const QStringList& running);
bool matches(const MiningJob& job, const JobQuery& query);
// Jobs that compare equal keep their order (the list's), as the job database's query does.
void sortJobs(QList<MiningJob>& jobs, JobSortOption option);
// The jobs that match, in the query's order.
QList<MiningJob> applyQuery(const QList<MiningJob>& jobs, const JobQuery& query);

// The values that occur among the stored jobs, each distinct and ascending (texts by
// character code), for the history's drop-downs.
struct JobFilterOptions {
    QStringList owners{};
    QStringList leaders{};
    QList<qint64> heights{};
    QList<qint64> difficulties{};

    static JobFilterOptions of(const QList<MiningJob>& jobs);
    bool operator==(const JobFilterOptions&) const = default;
};
