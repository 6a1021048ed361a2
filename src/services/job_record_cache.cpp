#include "services/job_record_cache.h"

#include <QSet>

QByteArray JobRecordCache::listText(const QList<MiningJob>& jobs)
{
    QList<QByteArray> records;
    records.reserve(jobs.size());
    for (const MiningJob& job : jobs) {
        auto found = _byId.find(job.id);
        if (found == _byId.end())
            found = _byId.insert(job.id, {job, job.recordText()});
        else if (!(found->job == job)) // compared, not told: no change can be missed
            *found = {job, job.recordText()};
        records.append(found->text);
    }
    if (_byId.size() > jobs.size()) {
        QSet<QString> ids;
        for (const MiningJob& job : jobs)
            ids.insert(job.id);
        _byId.removeIf([&](const auto& entry) { return !ids.contains(entry.key()); });
    }
    return MiningJob::listText(records);
}
