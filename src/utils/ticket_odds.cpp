#include "utils/ticket_odds.h"

#include <cmath>

double TicketOdds::expectedAttempts(qint64 difficulty)
{
    return std::exp2(4.0 * double(difficulty));
}

std::optional<double> TicketOdds::expectedSeconds(qint64 difficulty, double attemptsPerSecond)
{
    if (!(attemptsPerSecond > 0) || std::isinf(attemptsPerSecond))
        return std::nullopt;
    return expectedAttempts(difficulty) / attemptsPerSecond;
}

double TicketOdds::chanceWithin(qint64 difficulty, qint64 attempts)
{
    if (attempts <= 0)
        return 0.0;
    const double each = std::exp2(-4.0 * double(difficulty));
    if (each >= 1.0)
        return 1.0;
    // The powers are taken through logarithms: 1 - 16^-d rounds to 1 in a double for
    // any real difficulty, which would make every chance 0.
    return -std::expm1(double(attempts) * std::log1p(-each));
}
