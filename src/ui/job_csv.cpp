/*
 * Turns jobs into CSV bytes: row() lays out one job as fifteen texts, lines() passes each through
 * field() and joins them, and header() goes through the same lines(). The column order stands in
 * both row() and header(), so a column added to one needs the same place in the other.
 */
#include "ui/job_csv.h"

#include "ui/format.h"

#include <QStringList>

namespace {

QString field(const QString& value)
{
    static const QString special = QStringLiteral(",\"\r\n");
    const bool quoted = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return special.contains(c); });
    if (!quoted)
        return value;
    QString escaped = value;
    // Doubled before the outer quotes go on, or those would be doubled too: a"b becomes "a""b".
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

template <typename T>
QString optionalText(const std::optional<T>& value)
{
    if (!value)
        return {};
    // Decided at compile time, as QString::number takes no QString.
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

QStringList row(const MiningJob& job, bool running)
{
    // The broadcast hash appears only after a successful broadcast, even when the job holds one.
    return {job.id,
            Format::jobStatus(job, running),
            job.content,
            job.leader,
            job.owner,
            QString::number(job.height),
            Format::rewardType(job.rewardType),
            QString::number(job.difficulty),
            QStringLiteral("%1 - %2").arg(job.startNonce).arg(job.endNonce),
            optionalText(job.foundNonce),
            optionalText(job.foundHash),
            job.broadcastSuccessful ? optionalText(job.broadcastHash) : QString(),
            job.startTime.toIsoText(),
            job.endTime ? job.endTime->toIsoText() : QString(),
            job.duration() ? Format::preciseDuration(*job.duration()) : QString()};
}

QByteArray lines(const QList<QStringList>& rows)
{
    QString text;
    for (const QStringList& fields : rows) {
        QStringList escaped;
        for (const QString& f : fields)
            escaped.append(field(f));
        text += escaped.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

} // namespace

namespace JobCsv {

QByteArray header()
{
    return lines({{"id", "status", "content", "leader", "owner", "height", "reward type", "difficulty", "nonce range",
                   "found nonce", "found hash", "broadcast hash", "start", "end", "duration"}});
}

QByteArray rows(const QList<MiningJob>& jobs, const QStringList& running)
{
    QList<QStringList> fields;
    fields.reserve(jobs.size());
    for (const MiningJob& job : jobs)
        fields.append(row(job, running.contains(job.id)));
    // An empty list gives no bytes, so an empty page adds nothing to the file.
    return lines(fields);
}

} // namespace JobCsv
