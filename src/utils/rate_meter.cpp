/*
 * Keeps a running total of attempts and a queue of readings, each a time and the total at that
 * time, so a rate is the difference of two totals over the time between them. Counting only adds
 * to the totals; taking a reading appends to the queue, drops what is too old and recomputes the
 * cached windows. The queue holds at least one reading from construction on, which the methods
 * that look at its ends depend on.
 */
#include "utils/rate_meter.h"

#include <algorithm>
#include <utility>

namespace {

using Window = std::optional<double> RateMeter::Windows::*;
// Both message directions walk this table, so a window added here is written and read under the
// same key.
constexpr std::pair<const char*, Window> kWindowKeys[] = {
    {"10s", &RateMeter::Windows::short10s},
    {"60s", &RateMeter::Windows::minute},
    {"15m", &RateMeter::Windows::quarterHour},
    {"max", &RateMeter::Windows::highest},
};

// 500 attempts in 250 ms give 2000 per second; an elapsed time of 0 or less counts as 1 ms.
double perSecond(double attempts, qint64 elapsedMs)
{
    // A clock that has not moved (or went back) still gives a finite figure.
    return attempts * 1000.0 / double(std::max<qint64>(elapsedMs, 1));
}

} // namespace

// _windowStartMs reads _clock, so _clock must stay declared before it in the class: members are
// initialised in declaration order.
RateMeter::RateMeter(Clock clock) : _clock(std::move(clock)), _windowStartMs(_clock())
{
    _readings.push_back({_windowStartMs, 0});
}

void RateMeter::count(qint64 attempts)
{
    _windowAttempts += attempts;
    _total += attempts;
}

double RateMeter::take()
{
    return _takeAt(_clock());
}

// Trimming keeps one reading at or before the start of the longest window. With readings at 0,
// 1000 and 901000 ms that start is 1000, so the reading at 0 goes and the one at 1000 stays.
double RateMeter::_takeAt(qint64 now)
{
    const double rate = perSecond(double(_windowAttempts), now - _windowStartMs);
    _windowStartMs = now;
    _windowAttempts = 0;
    // Readings stay in time order even when the wall clock steps back.
    _readings.push_back({std::max(now, _readings.back().atMs), _total});
    // The oldest reading kept is the one the longest window starts in.
    while (_readings.size() > 1 && _readings[1].atMs <= _readings.back().atMs - kKeptMs)
        _readings.pop_front();
    // Must follow the append and the trimming, since over() measures back from the newest reading.
    const std::optional<double> recent = over(kShortMs);
    // Until the short window is known, the highest stays as it was. It is worked out before the
    // assignment below replaces the whole struct.
    const std::optional<double> highest =
        recent ? std::max(_windows.highest.value_or(*recent), *recent) : _windows.highest;
    _windows = {.short10s = recent, .minute = over(kMinuteMs), .quarterHour = over(kKeptMs), .highest = highest};
    return rate;
}

void RateMeter::takeWhenDue(qint64 intervalMs, qint64 nowMs)
{
    if (nowMs - _readings.back().atMs >= intervalMs)
        _takeAt(nowMs);
}

double RateMeter::average(qint64 spanMs) const
{
    const Reading& last = _readings.back();
    // With a span of 0 or more the search finds at least the last reading, so first can be
    // dereferenced; a negative span would break that.
    const auto first = std::lower_bound(_readings.cbegin(), _readings.cend(), last.atMs - spanMs,
                                        [](const Reading& r, qint64 t) { return r.atMs < t; });
    if (first->atMs == last.atMs)
        return 0.0;
    return perSecond(double(last.total - first->total), last.atMs - first->atMs);
}

std::optional<double> RateMeter::over(qint64 spanMs) const
{
    const Reading& last = _readings.back();
    const qint64 from = last.atMs - spanMs;
    // A 10 s span is none after 8 s of readings. The test also guarantees _totalAt a reading at or
    // before the start.
    if (spanMs <= 0 || _readings.front().atMs > from)
        return std::nullopt;
    return perSecond(double(last.total) - _totalAt(from), spanMs);
}

// The attempts counted by a moment between two readings, as if they came evenly.
double RateMeter::_totalAt(qint64 atMs) const
{
    // Finds the first reading later than atMs, so the one before it is at or before atMs and the
    // two times differ. The caller must make sure that atMs is not earlier than the oldest
    // reading.
    const auto after = std::upper_bound(_readings.cbegin(), _readings.cend(), atMs,
                                        [](qint64 t, const Reading& r) { return t < r.atMs; });
    const Reading& before = *std::prev(after);
    if (after == _readings.cend())
        return double(before.total);
    // Between 100 attempts at 1000 ms and 500 at 3000 ms, the moment 1500 has a share of 0.25 and
    // a total of 200.
    const double share = double(atMs - before.atMs) / double(after->atMs - before.atMs);
    return double(before.total) + share * double(after->total - before.total);
}

QVariantMap RateMeter::Windows::toMessage() const
{
    QVariantMap message;
    for (const auto& [key, window] : kWindowKeys) {
        if (const std::optional<double>& rate = this->*window)
            message.insert(QLatin1String(key), *rate);
    }
    return message;
}

RateMeter::Windows RateMeter::Windows::fromMessage(const QVariantMap& message)
{
    Windows windows;
    for (const auto& [key, window] : kWindowKeys) {
        bool ok = false;
        // A missing key or a value that is not a number clears ok, and that window stays none.
        const double rate = message.value(QLatin1String(key)).toDouble(&ok);
        if (ok)
            windows.*window = rate;
    }
    return windows;
}
