#pragma once

#include <QtGlobal>

#include <optional>

// What a difficulty means for finding a ticket. Each attempt's hash meets difficulty
// d with probability 16^-d, independently of every other attempt.
class TicketOdds {
public:
    // Attempts per ticket on average: 16^d.
    static double expectedAttempts(qint64 difficulty);
    // Seconds to a ticket on average at the given attempts per second; none without a
    // rate.
    static std::optional<double> expectedSeconds(qint64 difficulty, double attemptsPerSecond);
    // The chance that `attempts` more attempts find one: 1 - (1 - 16^-d)^attempts.
    static double chanceWithin(qint64 difficulty, qint64 attempts);
};
