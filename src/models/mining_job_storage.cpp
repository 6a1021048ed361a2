// MiningJob::saveAll and MiningJob::loadAll: the persistent list of jobs.
#include "models/mining_job.h"

#include "platform/preferences_store.h"
#include "utils/json_bounds.h"
#include "utils/miner_error.h"

#include <limits>

namespace {
const QString kJobsKey = QStringLiteral("mining_jobs");
}

QCoro::Task<void> MiningJob::saveAll(QList<MiningJob> jobs)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const MiningJob& job : jobs)
        array.push_back(job.toJson());
    PreferencesStore::instance().setString(kJobsKey, QString::fromStdString(array.dump()));
    co_return;
}

QCoro::Task<QList<MiningJob>> MiningJob::loadAll()
{
    const QString text = PreferencesStore::instance().getString(kJobsKey).value_or(QStringLiteral("[]"));
    co_return listFromText(text);
}

QList<MiningJob> MiningJob::listFromText(const QString& text)
{
    // The miner's own records nest three levels; a deeper text is damaged or planted,
    // and would make the decoded value recurse that deep. The size is the user's
    // history, so it is not capped.
    const auto array = JsonBounds::parse(text.toUtf8(), std::numeric_limits<qsizetype>::max());
    if (!array.is_array())
        throw MinerError(QStringLiteral("Stored mining jobs are not a JSON array"));
    QList<MiningJob> jobs;
    jobs.reserve(qsizetype(array.size()));
    for (const auto& element : array)
        jobs.append(fromJson(element));
    return jobs;
}
