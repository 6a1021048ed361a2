#pragma once

#include "utils/clock.h"

#include <QtGlobal>

#include <deque>

// Counts attempts and answers how many came per second. A reading (take) closes a
// window and starts the next, so readings at least a second apart give the rate of
// each second-long stretch, whatever happened inside it (batches ending, restarts).
// Readings are kept for a while, so the average over a longer span is exact too: it
// runs from one reading to another, never from a guess of what came between.
class RateMeter {
public:
    static constexpr qint64 kKeptMs = 15 * 60 * 1000;

    explicit RateMeter(Clock clock);

    void count(qint64 attempts);
    // Attempts per second since the previous reading (or since the meter began).
    double take();
    // Attempts per second from the earliest reading within `spanMs` before the latest
    // one up to the latest; 0 before two readings.
    double average(qint64 spanMs) const;

private:
    struct Reading {
        qint64 atMs;
        qint64 total;
    };

    Clock _clock;
    qint64 _windowStartMs;
    qint64 _windowAttempts = 0;
    qint64 _total = 0;
    std::deque<Reading> _readings;
};
