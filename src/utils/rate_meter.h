#pragma once

#include "utils/clock.h"

#include <QtGlobal>

// Counts attempts and answers how many came per second since the last reading. A
// reading starts the next window, so readings at least a second apart give the rate
// of each second-long stretch, whatever happened inside it (batches ending, restarts).
class RateMeter {
public:
    explicit RateMeter(Clock clock);

    void count(qint64 attempts);
    // Attempts per second since the previous reading (or since the meter began).
    double take();
    // Every attempt counted since the meter began.
    qint64 total() const { return _total; }

private:
    Clock _clock;
    qint64 _windowStartMs;
    qint64 _windowAttempts = 0;
    qint64 _total = 0;
};
