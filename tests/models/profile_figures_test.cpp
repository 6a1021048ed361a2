/*
 * Checks the figures worked out for a profile: how durability falls as the profile lags behind the
 * chain, which level that gives, how many slots are free, and how a fetched record is laid over a
 * known identity. The first two tests run tables through the plain functions. The last two feed
 * one result of applied() into the next call, so they also show which fields carry over and which
 * are replaced.
 */
#include "models/profile_figures.h"

#include <limits>

#include <gtest/gtest.h>

using namespace ProfileFigures;

TEST(ProfileFigureMath, DurabilityFallsAPointPerHundredBlocksOfLag)
{
    // Each block of lag costs 0.0001: a chain at 1'500 and a profile at 1'000 lag 500 blocks, so 1
    // - 0.05 = 0.95. From a lag of 10'000 on the result stays at 0, and a chain height of 0 counts
    // as no lag.
    const struct {
        qint64 chain;
        qint64 profile;
        double durability;
        DurabilityLevel level;
    } cases[] = {
        {1'500, 1'000, 0.95, DurabilityLevel::Good},
        {8'000, 1'000, 0.30, DurabilityLevel::Poor},
        {0, 1'000, 1.0, DurabilityLevel::Good},       // no statistics yet
        {1'000, 1'000, 1.0, DurabilityLevel::Good},
        {4'000, 1'000, 0.70, DurabilityLevel::Good},  // the edges of the colours
        {4'001, 1'000, 0.6999, DurabilityLevel::Fair},
        {7'000, 1'000, 0.40, DurabilityLevel::Fair},
        {7'001, 1'000, 0.3999, DurabilityLevel::Poor},
        {11'000, 1'000, 0.0, DurabilityLevel::Poor},
        {50'000, 1'000, 0.0, DurabilityLevel::Poor},
    };
    for (const auto& c : cases) {
        const double d = durability(c.chain, c.profile);
        EXPECT_NEAR(d, c.durability, 1e-9) << c.chain;
        // The level is taken from the computed value, not the table's, so the edge rows also fail
        // if rounding pushes 0.70 or 0.40 just under its limit.
        EXPECT_EQ(levelOf(d), c.level) << c.chain;
    }
}

TEST(ProfileFigureMath, FreeSlotsAreEarnedPerTwentyMillionAndNeverBelowZero)
{
    // Both amounts are added before dividing: 45'000'000 / 20'000'000 rounds down to 2, and 1
    // owned leaves 1 free. In the last row the sum does not fit a qint64, and dividing each half
    // on its own would round twice and give 922'337'203'684.
    const struct {
        qint64 rps, generated, owned, free;
    } cases[] = {
        {30'000'000, 15'000'000, 1, 1},
        {30'000'000, 15'000'000, 3, 0},
        {19'999'999, 0, 0, 0},
        {20'000'000, 0, 0, 1},
        {0, 0, 0, 0},
        {0, 0, -2, 2},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 0, 922'337'203'685},
    };
    for (const auto& c : cases)
        EXPECT_EQ(freeNftSlots(c.rps, c.generated, c.owned), c.free) << c.rps << " " << c.owned;
}

TEST(ProfileFigureMath, AppliedProfileFillsEveryFigureAndKeepsAKnownOwner)
{
    const Identity before{.id = "1", .name = "Alpha", .address = QString(40, 'a'),
                          .createdAt = LocalDateTime::now(), .ownerId = QString(40, 'b'),
                          .isLoadingProfileInfo = true};
    const ProfileInfo profile{.rps = 30'000'000, .balance = 7, .height = 1'000, .generatedRPs = 15'000'000,
                              .ownedProfilesCount = 1, .isDomain = true};
    const Identity after = applied(before, profile, 1'500);
    EXPECT_EQ(after.rps, 30'000'000);
    EXPECT_EQ(after.balance, 7);
    EXPECT_EQ(after.height, 1'000);
    EXPECT_EQ(after.generatedRPs, 15'000'000);
    EXPECT_EQ(after.ownedProfilesNo, 1);
    EXPECT_EQ(after.nftSlots, 1);
    EXPECT_DOUBLE_EQ(after.durability, 0.95);
    EXPECT_EQ(after.currentBlockHeight, 1'500);
    EXPECT_TRUE(after.hasLoadedProfileInfo);
    EXPECT_FALSE(after.isLoadingProfileInfo);
    EXPECT_TRUE(after.isDomain);
    EXPECT_EQ(after.ownerId, QString(40, 'b')) << "an absent owner keeps the known one";

    const OwnedProfile owned{.id = QString(40, 'c'), .height = 900, .ownerId = QString(40, 'a')};
    // A record that does carry an owner replaces the one kept so far.
    EXPECT_EQ(applied(after, owned, 1'000).ownerId, QString(40, 'a'));
}

TEST(ProfileFigureMath, AProfileTheNodeDoesNotKnowHasNoFiguresUntilItIsKnown)
{
    // The figures all start above zero, so a zero afterwards can only come from applied() clearing
    // them.
    const Identity before{.id = "1", .name = "Ghost", .address = QString(40, 'd'), .createdAt = LocalDateTime::now(),
                          .rps = 5, .balance = 3, .height = 1'400, .generatedRPs = 2, .ownedProfilesNo = 1,
                          .nftSlots = 1, .durability = 0.9, .isLoadingProfileInfo = true};
    const Identity unknown = applied(before, ProfileInfo::unregistered(), 1'500);
    EXPECT_TRUE(unknown.notRegistered);
    EXPECT_TRUE(unknown.hasLoadedProfileInfo);
    EXPECT_FALSE(unknown.isLoadingProfileInfo);
    EXPECT_EQ(unknown.durability, 0.0) << "not the 85 % that height 0 would give";
    EXPECT_EQ(unknown.currentBlockHeight, 1'500);
    for (const qint64 figure : {unknown.rps, unknown.balance, unknown.height, unknown.generatedRPs,
                                unknown.ownedProfilesNo, unknown.nftSlots})
        EXPECT_EQ(figure, 0);
    EXPECT_EQ(unknown.getIdentityType(), "Not Registered");

    const ProfileInfo known{.rps = 3, .height = 1'000};
    const Identity registered = applied(unknown, known, 1'500);
    EXPECT_FALSE(registered.notRegistered);
    EXPECT_DOUBLE_EQ(registered.durability, 0.95);
    // Starts again from the unknown identity, because in the registered one the flag is already
    // cleared and the check would prove nothing.
    const OwnedProfile owned{.id = QString(40, 'd'), .height = 1'500};
    EXPECT_FALSE(applied(unknown, owned, 1'500).notRegistered) << "an owner's record knows it";
}
