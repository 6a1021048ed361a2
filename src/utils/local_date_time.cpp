#include "utils/local_date_time.h"

#include <QRegularExpression>

#include <ctime>

namespace {

constexpr qint64 kMicrosecondsPerMillisecond = 1000;
constexpr qint64 kMillisecondsPerDay = 24 * 60 * 60 * 1000;

// Division by a positive divisor rounding towards minus infinity, so an instant
// before 1970 still splits into whole milliseconds and a non-negative remainder.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

qint64 floorMod(qint64 value, qint64 divisor)
{
    return value - floorDiv(value, divisor) * divisor;
}

// Groups: 1-3 date, 4-6 time, 7 fraction, 8 "Z", 9-11 offset sign, hours, minutes.
// [0-9] rather than \d, which could match other scripts' digits.
const QRegularExpression& isoPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "(?:(Z)|([+-])([01][0-9]|2[0-3])(?::?([0-5][0-9]))?)?)?")));
    return pattern;
}

int group(const QRegularExpressionMatch& match, int index)
{
    return match.capturedView(index).toInt(); // an absent group reads as 0
}

// "5" is half a second; digits past the sixth are cut off, not rounded.
qint64 fractionMicroseconds(QStringView digits)
{
    return digits.left(6).toString().leftJustified(6, u'0').toLongLong();
}

// Seconds east of UTC, or none when the text names no zone.
std::optional<qint64> zoneOffsetSeconds(const QRegularExpressionMatch& match)
{
    if (match.hasCaptured(8))
        return 0;
    if (!match.hasCaptured(9))
        return std::nullopt;
    const qint64 seconds = group(match, 10) * 3600 + group(match, 11) * 60;
    return match.capturedView(9) == u"-" ? -seconds : seconds;
}

qint64 localMilliseconds(QDate date, QTime time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local.toMSecsSinceEpoch();
    // Qt marks a wall-clock time skipped by a daylight-saving jump invalid and
    // promises no instant for it. Read it with the offset in force a day earlier,
    // which moves it forward by the jump, as mktime does.
    const qint64 asUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int offsetBefore =
        QDateTime::fromMSecsSinceEpoch(asUtc - kMillisecondsPerDay, Qt::LocalTime).offsetFromUtc();
    return asUtc - qint64(offsetBefore) * 1000;
}

// The local calendar fields of an instant, from the C library (QDateTime's local
// conversion costs ten times more, and the job store converts two per job).
std::optional<std::tm> localFields(qint64 milliseconds)
{
    const auto seconds = std::time_t(floorDiv(milliseconds, 1000));
    std::tm local{};
#ifdef _WIN32
    const bool converted = localtime_s(&local, &seconds) == 0;
#else
    const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
    return converted ? std::optional<std::tm>(local) : std::nullopt;
}

} // namespace

LocalDateTime LocalDateTime::now()
{
    using namespace std::chrono;
    return LocalDateTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<LocalDateTime> LocalDateTime::parseIso(QStringView text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 fraction = fractionMicroseconds(match.capturedView(7));
    const QDate date(group(match, 1), group(match, 2), group(match, 3));
    const QTime time(group(match, 4), group(match, 5), group(match, 6),
                     int(fraction / kMicrosecondsPerMillisecond));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const std::optional<qint64> offset = zoneOffsetSeconds(match);
    const qint64 milliseconds = offset
        ? QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - *offset * 1000
        : localMilliseconds(date, time);
    // Only what can be written back readably: an offset can carry an instant past the
    // four-digit years (9999-12-31T23:59:59-14:00 falls in the year 10000 here).
    const std::optional<std::tm> local = localFields(milliseconds);
    if (local && (local->tm_year + 1900 < 1 || local->tm_year + 1900 > 9999))
        return std::nullopt;
    return LocalDateTime(milliseconds * kMicrosecondsPerMillisecond
                         + fraction % kMicrosecondsPerMillisecond);
}

QDateTime LocalDateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(_microseconds, kMicrosecondsPerMillisecond),
                                          Qt::LocalTime);
}

QString LocalDateTime::toIsoText() const
{
    // The C library's local time, not QDateTime's: the job store writes two of these
    // per job on every change, and QDateTime's local conversion costs ten times more.
    const qint64 milliseconds = floorDiv(_microseconds, kMicrosecondsPerMillisecond);
    const std::optional<std::tm> local = localFields(milliseconds);
    QString text = local
        ? QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03lld", local->tm_year + 1900,
                            local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                            local->tm_sec, floorMod(milliseconds, 1000))
        : toQDateTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz");
    const qint64 microseconds = floorMod(_microseconds, kMicrosecondsPerMillisecond);
    if (microseconds != 0)
        text += QString::asprintf("%03lld", microseconds);
    return text;
}
