/*
 * Derives slots, durability and its level from plain numbers, keeping no state. Heights and
 * reputation become reals before they are added or subtracted, so large integers cannot overflow.
 */
#include "models/profile_figures.h"

#include <algorithm>
#include <cmath>

namespace ProfileFigures {

namespace {
constexpr double kRpsPerSlot = 20'000'000.0;
constexpr double kBlocksToNothing = 10'000.0;
}

qint64 freeNftSlots(qint64 rps, qint64 generatedRPs, qint64 ownedProfilesCount)
{
    // Summed as reals: two large integer figures must not overflow.
    const double earned = std::floor((double(rps) + double(generatedRPs)) / kRpsPerSlot);
    const double free = earned - double(ownedProfilesCount);
    // Owning more than was earned gives a negative difference, which counts as no free slot:
    // 50,000,000 earns 2, and with 3 owned the result is 0.
    return free < 1.0 ? 0 : qint64(free);
}

double durability(qint64 chainHeight, qint64 profileHeight)
{
    const double lag = double(chainHeight) - double(profileHeight);
    if (lag <= 0)
        return 1.0;
    // A lag of 2,500 blocks gives 0.75, which levelOf calls Good; 7,000 gives about 0.3, which is
    // Poor.
    return std::clamp(1.0 - lag / kBlocksToNothing, 0.0, 1.0);
}

Identity unregistered(const Identity& identity, qint64 chainHeight)
{
    return identity.copyWith({.balance = 0,
                              .currentBlockHeight = chainHeight,
                              .durability = 0.0,
                              .generatedRPs = 0,
                              .hasLoadedProfileInfo = true,
                              .height = 0,
                              .isDomain = false,
                              .isLoadingProfileInfo = false,
                              .nftSlots = 0,
                              .notRegistered = true,
                              .ownedProfilesNo = 0,
                              .rps = 0});
}

DurabilityLevel levelOf(double durability)
{
    // Tested from the top down, with each bound belonging to the better level.
    if (durability >= 0.7)
        return DurabilityLevel::Good;
    return durability >= 0.4 ? DurabilityLevel::Fair : DurabilityLevel::Poor;
}

} // namespace ProfileFigures
