#include "models/mining_hours.h"

#include <QRegularExpression>

namespace {

std::optional<QTime> timeOf(const QString& hours, const QString& minutes, bool endOfDay)
{
    const int h = hours.toInt();
    const int m = minutes.toInt();
    if (endOfDay && h == 24 && m == 0)
        return QTime(0, 0); // "-24:00" ends the day
    if (h > 23 || m > 59)
        return std::nullopt;
    return QTime(h, m);
}

} // namespace

std::variant<MiningHours, QString> MiningHours::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return MiningHours();
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,2}):(\d{2})\s*[-–]\s*(\d{1,2}):(\d{2})$)"));
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch())
        return QStringLiteral("Write the mining hours as a start and an end, such as 22:00-07:00, or leave them "
                              "empty to mine at any hour");
    const std::optional<QTime> start = timeOf(match.captured(1), match.captured(2), false);
    const std::optional<QTime> end = timeOf(match.captured(3), match.captured(4), true);
    if (!start || !end)
        return QStringLiteral("%1 is not a time of day: hours go from 00 to 23, minutes from 00 to 59")
            .arg(!start ? match.captured(1) + ':' + match.captured(2) : match.captured(3) + ':' + match.captured(4));
    if (*start == *end)
        return QStringLiteral("The mining hours start and end at the same time: leave them empty to mine at any hour");
    return MiningHours(*start, *end);
}

bool MiningHours::contains(QTime time) const
{
    if (!_start)
        return true;
    if (*_start < _end)
        return *_start <= time && time < _end;
    return time >= *_start || time < _end; // across midnight
}

QString MiningHours::text() const
{
    if (!_start)
        return {};
    return _start->toString(QStringLiteral("HH:mm")) + '-' + _end.toString(QStringLiteral("HH:mm"));
}
