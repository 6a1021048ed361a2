#pragma once

#include "utils/clock.h"

#include <QVariantMap>
#include <QtGlobal>

#include <deque>
#include <optional>

// Counts attempts and answers how many came per second. A reading (take) closes a
// window and starts the next, so readings at least a second apart give the rate of
// each second-long stretch, whatever happened inside it (batches ending, restarts).
// Readings are kept for a while, so the average over a longer span is exact too: it
// runs from one reading to another, never from a guess of what came between.
class RateMeter {
public:
    static constexpr qint64 kKeptMs = 15 * 60 * 1000;
    static constexpr qint64 kShortMs = 10 * 1000;
    static constexpr qint64 kMinuteMs = 60 * 1000;

    // The rates a miner watches: over the last 10 s, 60 s and 15 min, and the highest
    // 10 s rate seen. A window is none until the meter has run that long.
    struct Windows {
        std::optional<double> short10s{};
        std::optional<double> minute{};
        std::optional<double> quarterHour{};
        std::optional<double> highest{};

        // As messages carry them: "10s", "60s", "15m" and "max", each only when known.
        QVariantMap toMessage() const;
        static Windows fromMessage(const QVariantMap& message);

        bool operator==(const Windows&) const = default;
    };

    explicit RateMeter(Clock clock);

    void count(qint64 attempts);
    // Attempts per second since the previous reading (or since the meter began).
    double take();
    // A reading at nowMs (another meter's reading time), only once intervalMs have
    // passed since the previous one: for a meter fed by many reporters, which need not
    // keep a reading per report.
    void takeWhenDue(qint64 intervalMs, qint64 nowMs);
    qint64 latestReadingMs() const { return _readings.back().atMs; }
    // Attempts per second from the earliest reading within `spanMs` before the latest
    // one up to the latest; 0 before two readings.
    double average(qint64 spanMs) const;
    // Attempts per second over exactly the last spanMs up to the latest reading; the
    // stretch between two readings that the span's start falls in counts in
    // proportion. None while the readings reach back less than the span.
    std::optional<double> over(qint64 spanMs) const;
    // As of the latest reading: they change only there, and are asked for far more
    // often (every worker's, at every report of any worker).
    const Windows& windows() const { return _windows; }

private:
    struct Reading {
        qint64 atMs;
        qint64 total;
    };

    double _takeAt(qint64 nowMs);
    double _totalAt(qint64 atMs) const;

    Clock _clock;
    qint64 _windowStartMs;
    qint64 _windowAttempts = 0;
    qint64 _total = 0;
    Windows _windows;
    std::deque<Reading> _readings;
};
