#include "utils/throttle_schedule.h"

#include <algorithm>

namespace {

constexpr qint64 kNano = 1'000'000'000;

} // namespace

void ThrottleSchedule::start(qint64 nowNs, qint64 perSecond)
{
    _perSecond = perSecond;
    _owedNano = 0;
    _accruedToNs = nowNs;
}

void ThrottleSchedule::setRate(qint64 nowNs, qint64 perSecond)
{
    accrue(nowNs);
    _perSecond = perSecond;
}

qint64 ThrottleSchedule::allowance(qint64 nowNs)
{
    accrue(nowNs);
    return _owedNano / kNano;
}

void ThrottleSchedule::spend(qint64 attempts)
{
    _owedNano -= attempts * kNano;
}

void ThrottleSchedule::accrue(qint64 nowNs)
{
    // Bounded before the product: after an hour's stall it would overflow.
    const qint64 elapsed = std::clamp<qint64>(nowNs - _accruedToNs, 0, kMostOwedNs);
    // What is owed already stays owed when the rate falls; only the new share is capped.
    const qint64 most = std::max(_owedNano, _perSecond * kMostOwedNs);
    _owedNano = std::min(_owedNano + _perSecond * elapsed, most);
    _accruedToNs = std::max(_accruedToNs, nowNs);
}
