#include "utils/rate_meter.h"

#include <algorithm>
#include <utility>

RateMeter::RateMeter(Clock clock) : _clock(std::move(clock)), _windowStartMs(_clock()) {}

void RateMeter::count(qint64 attempts)
{
    _windowAttempts += attempts;
    _total += attempts;
}

double RateMeter::take()
{
    const qint64 now = _clock();
    // A clock that has not moved (or went back) still gives a finite figure.
    const qint64 elapsedMs = std::max<qint64>(now - _windowStartMs, 1);
    const double rate = double(_windowAttempts) * 1000.0 / double(elapsedMs);
    _windowStartMs = now;
    _windowAttempts = 0;
    return rate;
}
