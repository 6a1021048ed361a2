/*
 * Reads a shard text into an index and a count, then cuts a nonce range by them. A slice depends
 * only on those two numbers and the range, so each task can work out its own without asking the
 * others.
 */
#include "models/nonce_shard.h"

#include "models/job_field_validator.h"

#include <QStringList>

#include <algorithm>
#include <limits>

std::variant<NonceShard, QString> NonceShard::parse(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'/');
    const std::optional<qint64> index = parts.size() == 2 ? JobFieldValidator::wholeNumber(parts[0]) : std::nullopt;
    const std::optional<qint64> count = parts.size() == 2 ? JobFieldValidator::wholeNumber(parts[1]) : std::nullopt;
    if (!index || !count)
        return QStringLiteral("Shard must be I/N, the slice's number from 0 and the number of slices, such as 2/8");
    if (*count < 1 || *count > std::numeric_limits<int>::max())
        return QStringLiteral("Shard count must be at least 1");
    if (*index < 0 || *index >= *count)
        return QStringLiteral("Shard %1 does not exist among %2 shards: they are numbered 0 to %3")
            .arg(*index).arg(*count).arg(*count - 1);
    // Neither cast loses anything: count was capped at the int maximum and index is smaller than
    // count.
    return NonceShard{.index = int(*index), .count = int(*count)};
}

std::variant<NonceShard::Slice, QString> NonceShard::sliceOf(qint64 start, qint64 end) const
{
    const qint64 size = end - start + 1;
    if (size < count)
        return QStringLiteral("The range %1 to %2 holds fewer nonces than the %3 shards").arg(start).arg(end).arg(count);
    const qint64 base = size / count;
    const qint64 larger = size % count; // the first ones take one more
    // For 0 to 9 in 4 shards, base is 2 and larger is 2, giving 0-2, 3-5, 6-7 and 8-9.
    const qint64 first = start + index * base + std::min<qint64>(index, larger);
    return Slice{.start = first, .end = first + base + (index < larger ? 1 : 0) - 1};
}
