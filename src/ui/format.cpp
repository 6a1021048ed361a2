#include "ui/format.h"

#include "utils/number_text.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QString kNone = QStringLiteral("\u2014");

struct RateUnit {
    double divisor;
    const char* name;
};

// The unit a rate reads best in: below 1,000 H/s, below a million KH/s, else MH/s.
RateUnit rateUnit(double attemptsPerSecond)
{
    if (attemptsPerSecond < 1000)
        return {1, "H/s"};
    if (attemptsPerSecond < 1'000'000)
        return {1000, "KH/s"};
    return {1'000'000, "MH/s"};
}

// Fixed notation with the given significant digits, thousands grouped: 0.1312 → "0.13",
// 45.6 → "46" (2); 2283.4 → "2,280" (3).
QString significant(double value, int digits)
{
    const double rounded = QString::number(value, 'g', digits).toDouble();
    if (rounded == 0)
        return QStringLiteral("0");
    const int magnitude = int(std::floor(std::log10(rounded)));
    static const QLocale grouped(QLocale::English);
    return grouped.toString(rounded, 'f', std::max(0, digits - 1 - magnitude));
}

} // namespace

QString Format::hashRate(double attemptsPerSecond)
{
    const RateUnit unit = rateUnit(attemptsPerSecond);
    return QString::number(attemptsPerSecond / unit.divisor, 'f', 2) + u' ' + QLatin1String(unit.name);
}

QString Format::rateWindows(const RateMeter::Windows& windows)
{
    const std::optional<double> all[] = {windows.short10s, windows.minute, windows.quarterHour, windows.highest};
    double largest = 0;
    for (const std::optional<double>& rate : all)
        largest = std::max(largest, rate.value_or(0));
    const RateUnit unit = rateUnit(largest);
    QStringList parts;
    for (const std::optional<double>& rate : all)
        parts.append(rate ? QString::number(*rate / unit.divisor, 'f', 2) : kNone);
    return parts.join(QStringLiteral(" / ")) + u' ' + QLatin1String(unit.name);
}

QString Format::expectedTime(std::optional<double> seconds)
{
    constexpr double kDay = 24 * 3600;
    constexpr double kYear = 365.25 * kDay;
    if (!seconds || std::isnan(*seconds) || *seconds < 0)
        return kNone;
    const double s = *seconds;
    if (s < 0.005)
        return QStringLiteral("< 0.01s");
    if (s < 59.995)
        return QString::number(s, 'f', 2) + u's';
    if (s < 2 * kDay)
        return estimate(s);
    if (s < kYear)
        return significant(s / kDay, 3) + QStringLiteral(" days");
    const double years = s / kYear;
    if (std::isinf(years))
        return QStringLiteral("\u221E");
    if (years >= 1e6)
        return QString::number(years, 'e', 2) + QStringLiteral(" years");
    return significant(years, 3) + QStringLiteral(" years");
}

QString Format::chance(double fraction)
{
    const double percent = std::clamp(fraction, 0.0, 1.0) * 100;
    if (percent > 0 && percent < 0.0001)
        return QStringLiteral("< 0.0001%");
    return significant(percent, 2) + u'%';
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

QString Format::nonceRange(const MiningJob& job)
{
    if (job.endNonce == MiningJob::kOpenEndNonce)
        return QStringLiteral("from %1, until found").arg(job.startNonce);
    return QStringLiteral("%1 - %2").arg(job.startNonce).arg(job.endNonce);
}

QString Format::jobStatus(const MiningJob& job, bool running)
{
    if (!job.completed)
        return running ? QStringLiteral("In Progress") : QStringLiteral("Stopped");
    if (job.successful) {
        if (job.broadcastSuccessful)
            return QStringLiteral("Completed - Solution Found and Broadcast");
        return job.broadcastError ? QStringLiteral("Completed - Solution Found but Broadcast Failed")
                                  : QStringLiteral("Completed - Solution Found");
    }
    return job.error ? QStringLiteral("Failed") : QStringLiteral("Completed - No Solution Found");
}
