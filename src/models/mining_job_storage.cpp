// The job records as stored, and the list earlier versions kept in the preferences.
#include "models/mining_job.h"

#include "utils/json_bounds.h"
#include "utils/miner_error.h"

#include <limits>

QByteArray MiningJob::recordText() const
{
    return QByteArray::fromStdString(toJson().dump());
}

namespace {

// The miner's own records nest three levels; a deeper text is damaged or planted,
// and would make the decoded value recurse that deep. The size is the user's
// history, so it is not capped.
nlohmann::ordered_json storedArray(const QString& text)
{
    auto array = JsonBounds::parse(text.toUtf8(), std::numeric_limits<qsizetype>::max());
    if (!array.is_array())
        throw MinerError(QStringLiteral("Stored mining jobs are not a JSON array"));
    return array;
}

} // namespace

QList<MiningJob> MiningJob::listFromText(const QString& text)
{
    const auto array = storedArray(text);
    QList<MiningJob> jobs;
    jobs.reserve(qsizetype(array.size()));
    for (const auto& element : array) {
        try {
            jobs.append(fromJson(element));
        } catch (const MinerError& e) {
            // Which of possibly thousands of records is at fault.
            throw MinerError(QStringLiteral("Stored job %1 of %2: %3")
                                 .arg(jobs.size() + 1)
                                 .arg(array.size())
                                 .arg(e.message()));
        }
    }
    return jobs;
}

MiningJob::Salvaged MiningJob::salvageFromText(const QString& text)
{
    Salvaged salvaged;
    nlohmann::ordered_json array;
    try {
        array = storedArray(text);
    } catch (const MinerError&) {
        return salvaged;
    }
    for (const auto& element : array) {
        try {
            salvaged.jobs.append(fromJson(element));
        } catch (const std::exception&) {
            ++salvaged.unreadable;
        }
    }
    return salvaged;
}
