#pragma once

#include "models/identity.h"
#include "models/profile_info.h"

#include <type_traits>
#include <variant>

// What the identity screen derives from a profile's record and the chain's height.
namespace ProfileFigures {

// Reputation buys a profile slot per 20,000,000; the profiles already owned use some.
qint64 freeNftSlots(qint64 rps, qint64 generatedRPs, qint64 ownedProfilesCount);

// 1.0 for a profile level with the chain, down a point per 100 blocks it lags, 0 from
// 10,000 on.
double durability(qint64 chainHeight, qint64 profileHeight);

enum class DurabilityLevel { Good, Fair, Poor };
DurabilityLevel levelOf(double durability);

// The identity of a profile the node does not know, at the given chain height: loaded,
// no longer loading, marked not registered, every figure 0. Its owner stays as it was.
Identity unregistered(const Identity& identity, qint64 chainHeight);

// The identity with a profile's figures (a ProfileInfo, or an OwnedProfile) at the
// given chain height, loaded and no longer loading. A profile without an owner leaves
// the identity's owner as it was.
template<typename Profile>
Identity applied(const Identity& identity, const Profile& profile, qint64 chainHeight)
{
    if constexpr (std::is_same_v<Profile, ProfileInfo>)
        if (!profile.isRegistered)
            return unregistered(identity, chainHeight);
    return identity.copyWith({.balance = profile.balance,
                              .currentBlockHeight = chainHeight,
                              .durability = durability(chainHeight, profile.height),
                              .generatedRPs = profile.generatedRPs,
                              .hasLoadedProfileInfo = true,
                              .height = profile.height,
                              .isDomain = profile.isDomain,
                              .isLoadingProfileInfo = false,
                              .nftSlots = freeNftSlots(profile.rps, profile.generatedRPs, profile.ownedProfilesCount),
                              .notRegistered = false,
                              .ownedProfilesNo = profile.ownedProfilesCount,
                              .ownerId = profile.ownerId,
                              .rps = profile.rps});
}

} // namespace ProfileFigures

// A fetched profile (the identity's own, or as an owned profile of another) with the
// chain height it was fetched at, to be applied to the identity it belongs to.
struct ProfileUpdate {
    std::variant<ProfileInfo, OwnedProfile> profile;
    qint64 chainHeight = 0;

    Identity applyTo(const Identity& identity) const
    {
        return std::visit([&](const auto& p) { return ProfileFigures::applied(identity, p, chainHeight); }, profile);
    }
};
