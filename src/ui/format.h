#pragma once

#include "models/mining_job.h"
#include "utils/rate_meter.h"

#include <QString>

#include <chrono>

// How figures read wherever the miner shows them (the home cards, the history, the
// job details, exported files), so no two places disagree.
class Format {
public:
    // Attempts per second, scaled: 500 → "500.00 H/s", 1000 → "1.00 KH/s",
    // 1,500,000 → "1.50 MH/s".
    static QString hashRate(double attemptsPerSecond);
    // Attempts per second in thousands, as the worker table reads: "12.35 KH/s".
    static QString kiloHashRate(double attemptsPerSecond);
    // A time estimate to the nearest second, halves up: "59s", "1m 0s", "1h 0m" (no
    // seconds past an hour); "Unknown" for anything not finite and positive.
    static QString estimate(double seconds);
    // An exact duration: hours (not padded), minutes, seconds and microseconds,
    // "1:02:03.500000", with "-" before a negative one.
    static QString preciseDuration(std::chrono::microseconds duration);
    // The 10 s, 60 s and 15 min rates and the highest 10 s rate in one unit, the one
    // that suits the largest: "12.35 / 12.30 / — / 12.50 KH/s" ("—" for a window not
    // yet full).
    static QString rateWindows(const RateMeter::Windows& windows);
    // A mean time to a ticket, which can be anything from milliseconds to aeons:
    // "6.55s" under a minute, then as estimate does ("4m 22s", "47h 59m"), then "12.3
    // days" and "890 years", three significant digits; "—" without a figure.
    static QString expectedTime(std::optional<double> seconds);
    // A probability as a percentage with two significant digits: 0.0013 → "0.13%",
    // 0.4567 → "46%"; anything below 0.0001% reads "< 0.0001%".
    static QString chance(double fraction);
    // A fraction of a whole with two decimals: 0.4567 → "45.67%".
    static QString percent(double fraction);
    // A speed multiplier: 1.5 → "1.5x".
    static QString speed(double multiplier);
    // "0" → "Reputation Points", "1" → "Coins", anything else "Unknown".
    static QString rewardType(const QString& rewardType);
    // The nonces a job tries, as the screens show them: "1000 - 50000"; a job without an
    // end (MiningJob::kOpenEndNonce) reads "from 1000, until found". Exports keep the
    // numbers.
    static QString nonceRange(const MiningJob& job);
    // Where a stored job stands: "In Progress" (mining now), "Stopped" (not ended, not
    // mining: it can be continued), "Completed - Solution Found and Broadcast",
    // "Completed - Solution Found", "Completed - Solution Found but Broadcast Failed",
    // "Completed - No Solution Found", "Failed".
    static QString jobStatus(const MiningJob& job, bool running);
};
