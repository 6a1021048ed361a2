#include "utils/rate_meter.h"

#include <algorithm>
#include <utility>

namespace {

double perSecond(qint64 attempts, qint64 elapsedMs)
{
    // A clock that has not moved (or went back) still gives a finite figure.
    return double(attempts) * 1000.0 / double(std::max<qint64>(elapsedMs, 1));
}

} // namespace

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
    const qint64 now = _clock();
    const double rate = perSecond(_windowAttempts, now - _windowStartMs);
    _windowStartMs = now;
    _windowAttempts = 0;
    _readings.push_back({now, _total});
    while (_readings.front().atMs < now - kKeptMs)
        _readings.pop_front();
    return rate;
}

double RateMeter::average(qint64 spanMs) const
{
    const Reading& last = _readings.back();
    const auto first = std::find_if(_readings.cbegin(), _readings.cend(),
                                    [&](const Reading& r) { return r.atMs >= last.atMs - spanMs; });
    if (first->atMs == last.atMs)
        return 0.0;
    return perSecond(last.total - first->total, last.atMs - first->atMs);
}
