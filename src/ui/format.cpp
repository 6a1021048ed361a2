#include "ui/format.h"

#include "utils/number_text.h"

#include <cmath>
#include <cstdlib>

QString Format::hashRate(double attemptsPerSecond)
{
    const double kilo = attemptsPerSecond / 1000;
    if (kilo < 1)
        return QString::number(attemptsPerSecond, 'f', 2) + QStringLiteral(" H/s");
    if (kilo < 1000)
        return QString::number(kilo, 'f', 2) + QStringLiteral(" KH/s");
    return QString::number(kilo / 1000, 'f', 2) + QStringLiteral(" MH/s");
}

QString Format::kiloHashRate(double attemptsPerSecond)
{
    return QString::number(attemptsPerSecond / 1000, 'f', 2) + QStringLiteral(" KH/s");
}

QString Format::estimate(double seconds)
{
    if (std::isinf(seconds) || !(seconds > 0))
        return QStringLiteral("Unknown");
    // Doubles throughout: an estimate can exceed any integer type.
    const double total = std::round(seconds);
    const double hours = std::floor(total / 3600);
    const double minutes = std::fmod(std::floor(total / 60), 60);
    const double rest = std::fmod(total, 60);
    const auto whole = [](double value) { return QString::number(value, 'f', 0); };
    if (hours > 0)
        return QStringLiteral("%1h %2m").arg(whole(hours), whole(minutes));
    if (minutes > 0)
        return QStringLiteral("%1m %2s").arg(whole(minutes), whole(rest));
    return QStringLiteral("%1s").arg(whole(rest));
}

QString Format::preciseDuration(std::chrono::microseconds duration)
{
    const bool negative = duration.count() < 0;
    // Unsigned: the magnitude of the most negative count does not fit a signed one.
    const quint64 total = negative ? 0 - quint64(duration.count()) : quint64(duration.count());
    const quint64 micros = total % 1'000'000;
    const quint64 seconds = total / 1'000'000;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

QString Format::percent(double fraction)
{
    return QString::number(fraction * 100, 'f', 2) + u'%';
}

QString Format::speed(double multiplier)
{
    return realText(multiplier) + u'x';
}

QString Format::rewardType(const QString& rewardType)
{
    if (rewardType == u"0")
        return QStringLiteral("Reputation Points");
    if (rewardType == u"1")
        return QStringLiteral("Coins");
    return QStringLiteral("Unknown");
}

QString Format::jobStatus(const MiningJob& job)
{
    if (!job.completed)
        return QStringLiteral("In Progress");
    if (job.successful) {
        if (job.broadcastSuccessful)
            return QStringLiteral("Completed - Solution Found and Broadcast");
        return job.broadcastError ? QStringLiteral("Completed - Solution Found but Broadcast Failed")
                                  : QStringLiteral("Completed - Solution Found");
    }
    return job.error ? QStringLiteral("Failed") : QStringLiteral("Completed - No Solution Found");
}
