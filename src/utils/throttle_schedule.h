#pragma once

#include <QtGlobal>

// How many attempts a throttled worker may make, for a rate in attempts a second. The
// schedule starts when scanning starts, so the time before it never counts against the
// worker. A tick's attempts are those due since the previous tick: a late tick makes up
// what the worker missed, so between any two ticks the attempts come to the nominal
// count of the time between them, never more. Only the last second can be made up: after
// a longer stall (a suspended machine) the first tick makes one second's count at most.
// Times are nanoseconds on a monotonic clock, handed in so a test can move them.
class ThrottleSchedule {
public:
    static constexpr qint64 kMostOwedNs = 1'000'000'000;

    void start(qint64 nowNs, qint64 perSecond);
    // What was owed at the old rate stays owed.
    void setRate(qint64 nowNs, qint64 perSecond);
    qint64 allowance(qint64 nowNs);
    // What the worker made of its allowance.
    void spend(qint64 attempts);

private:
    void accrue(qint64 nowNs);

    qint64 _perSecond = 0;
    // Attempts owed, in billionths: a rate a second times nanoseconds adds up exactly.
    qint64 _owedNano = 0;
    qint64 _accruedToNs = 0;
};
