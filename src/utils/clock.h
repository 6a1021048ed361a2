#pragma once

#include <QtGlobal>

#include <functional>

// The wall clock as milliseconds since the Unix epoch. Held as a value so that a test
// can hand a service a clock it moves itself.
using Clock = std::function<qint64()>;

Clock systemClock();

// Whole seconds since the epoch on the given clock.
inline qint64 secondsNow(const Clock& clock)
{
    const qint64 ms = clock();
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}
