#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// What one core of this computer makes at full speed: the hasher the miner chose (its
// self-tests and timed trial run once, on a thread of their own) and the attempts a
// second it made in that trial. For what a user reads before choosing a power, such as
// "This computer: 46 MH/s per core, AVX-512", and for expected times.
namespace HashRateProbe {

struct Hasher {
    double attemptsPerSecond = 0; // one core
    QString name;                 // as QUORIX_HASHER names it: "avx512"
    QString label;                // as a person reads it: "AVX-512"
};

QCoro::Task<Hasher> chosenHasher();
// The chosen hasher's rate alone.
QCoro::Task<double> attemptsPerSecondPerCore();

} // namespace HashRateProbe
