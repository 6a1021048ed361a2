/*
 * Checks how a node's JSON answers become chain statistics and profile records, and what is worked
 * out from them afterwards. The statistics tests go from reading, through staleness and the coin
 * reward figure, to writing back as JSON and text. Where a fallback or a calculation leaves a
 * trace in the log, a LogCapture made beforehand holds the lines for comparison. The profile test
 * feeds raw JSON text through one small reader and covers second-choice keys, defaults and
 * refusals.
 */
#include "models/blockchain_stats.h"
#include "models/profile_info.h"

#include "support/log_capture.h"
#include "utils/miner_error.h"

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

TEST(BlockchainStats, SupplyIsReadLenientlyAndTheRestStrictly)
{
    // A supply may come as digits in a string or as a real, which is cut to a whole number:
    // 12345.9 gives 12345. What yields no number falls back to kDefaultSupply, and so does a plain
    // 0.
    const struct {
        const char* name;
        std::optional<Json> supply; // none: absent
        qint64 read;
    } cases[] = {
        {"digits", Json("12345"), 12345},
        {"real", Json(12345.9), 12345},
        {"integer", Json(7), 7},
        {"true", Json(true), BlockchainStats::kDefaultSupply},
        {"letters", Json("abc"), BlockchainStats::kDefaultSupply},
        {"zero", Json(0), BlockchainStats::kDefaultSupply},
        {"null", Json(nullptr), BlockchainStats::kDefaultSupply},
        {"absent", std::nullopt, BlockchainStats::kDefaultSupply},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because the raw line is counted below and must come to 1 per
        // reading.
        LogCapture log;
        Json map{{"current_height", 1000}, {"transactions_per_second", 1}};
        if (c.supply)
            map["current_supply"] = *c.supply;
        const BlockchainStats stats = BlockchainStats::fromJson(map);
        EXPECT_EQ(stats.currentSupply, c.read) << c.name;
        EXPECT_EQ(stats.currentHeight, 1000);
        EXPECT_EQ(stats.transactionsPerSecond, 1.0);
        EXPECT_EQ(log.contains("Using default current supply for testing: 13860000000000000 satoshis"),
                  c.read == BlockchainStats::kDefaultSupply)
            << c.name;
        // The raw value is logged once per reading, even when the key is absent.
        EXPECT_EQ(log.lines().filter("Raw current_supply from API: ").size(), 1);
    }
    // The first entry fixes the pair type for the others. Keys left out are accepted, as the loop
    // above shows, so each refusal here comes from the type of the value: 5.0 is no whole number,
    // and digits in a string are refused outside the supply.
    for (const auto& [key, value] : {std::pair{"current_height", Json::parse("5.0")}, {"active_nodes", Json("3")},
                                     {"blockchain_age_days", Json("1.5")}, {"genesis_time", Json(true)}}) {
        EXPECT_THROW(BlockchainStats::fromJson(Json{{key, value}}), MinerError) << key;
    }
}

TEST(BlockchainStats, FreshForSixMinutesWhateverTheClockDoes)
{
    const BlockchainStats stats = BlockchainStats::empty();
    // Counts from the record's own lastUpdated, so the result does not depend on how long the test
    // takes.
    const auto after = [&](std::chrono::microseconds elapsed) {
        return LocalDateTime::fromMicrosecondsSinceEpoch(stats.lastUpdated.microsecondsSinceEpoch() + elapsed.count());
    };
    EXPECT_FALSE(stats.isStaleAt(after(5min + 59s)));
    // One millisecond short of 360 seconds is still fresh, so elapsed time must not be rounded up
    // to minutes.
    EXPECT_FALSE(stats.isStaleAt(after(5min + 59s + 999ms)));
    EXPECT_TRUE(stats.isStaleAt(after(6min)));
    EXPECT_FALSE(stats.isStaleAt(after(-1h))) << "a clock gone back is not stale";
}

TEST(BlockchainStats, EfficiencyIsWhatTheCapLeaves)
{
    // Half the cap as an example: 10'500'000'000'000'000 satoshis are 105000000 coins of
    // 210000000, which leaves 50.00%. Supplies past either end print the same text as the end
    // itself.
    const struct {
        qint64 supply;
        const char* text;
    } cases[] = {
        {BlockchainStats::kDefaultSupply, "34.00%"},
        {0, "100.00%"},
        {BlockchainStats::kCoinCap * BlockchainStats::kSatoshisPerCoin, "0.00%"},
        {BlockchainStats::kCoinCap * BlockchainStats::kSatoshisPerCoin + 1, "0.00%"},
        {-5, "100.00%"},
        {10'500'000'000'000'000, "50.00%"},
    };
    for (const auto& c : cases) {
        BlockchainStats stats = BlockchainStats::empty();
        stats.currentSupply = c.supply;
        EXPECT_EQ(stats.formattedCoinRewardEfficiency(), c.text) << c.supply;
    }
    // Opened after the loop, because the whole list of lines is compared and the loop's
    // calculations would add theirs.
    LogCapture log;
    BlockchainStats stats = BlockchainStats::empty();
    stats.currentSupply = BlockchainStats::kDefaultSupply;
    // 138600000 / 210000000 is 0.66, and 1 - 0.66 in doubles gives 0.33999999999999997, as the
    // logged formula shows. An exact comparison with 0.34 would fail.
    EXPECT_DOUBLE_EQ(stats.coinRewardEfficiency(), 0.34);
    EXPECT_EQ(log.lines(), QStringList({"Calculating coin reward efficiency:", "Current supply in satoshis: 13860000000000000",
                                        "Current supply in ZORC: 138600000.0",
                                        "Formula: 1 - (138600000.0 / 210000000) = 0.33999999999999997"}));
}

TEST(BlockchainStats, JsonFormAndText)
{
    BlockchainStats stats = BlockchainStats::fromJson(Json{{"current_supply", 5}, {"current_height", 9}, {"active_profiles", 2}});
    // The trailing 999 microseconds show that last_updated is cut to milliseconds, not rounded: it
    // ends in 123, not 124.
    stats.lastUpdated = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'999);
    // Comparing the dumped text fixes the key order too, and that a real of zero is written as
    // 0.0.
    EXPECT_EQ(stats.toJson().dump(),
              R"({"active_profiles":2,"active_nodes":0,"transactions_per_second":0.0,"blockchain_age_seconds":0,)"
              R"("blockchain_age_days":0.0,"current_height":9,"current_time":0,"genesis_time":0,"current_supply":5,)"
              R"("last_updated":1700000000123})");
    EXPECT_TRUE(stats.toString().startsWith("BlockchainStats(height: 9, supply: 5, lastUpdated: "));
    EXPECT_EQ(BlockchainStats::empty().currentSupply, 0) << "the empty record does not take the default supply";
}

TEST(ProfileInfo, FallbacksTypesAndOwnedProfiles)
{
    const auto read = [](const char* json) { return ProfileInfo::fromJson(Json::parse(json)); };
    EXPECT_EQ(read(R"({"ownedProfilesNo":3})").ownedProfilesCount, 3);
    // The presence of ownedProfilesCount decides, not its value: a 0 there still wins over the 3.
    EXPECT_EQ(read(R"({"ownedProfilesNo":3,"ownedProfilesCount":0})").ownedProfilesCount, 0);
    EXPECT_EQ(read(R"({"owner":"ab"})").ownerId, "ab");
    EXPECT_EQ(read(R"({"owner":"ab","ownerId":"cd"})").ownerId, "cd");
    EXPECT_EQ(read(R"({})").ownerId, std::nullopt);
    EXPECT_TRUE(read(R"({"ownedProfiles":null})").ownedProfiles.isEmpty());
    EXPECT_TRUE(read(R"({"ownedProfiles":[]})").ownedProfiles.isEmpty());
    const ProfileInfo full = read(R"({"rps":40,"balance":1000,"height":975,"generatedRPs":5,"isDomain":true,
        "name":"x","link":"y","isRented":false,"isCandidate":true,"isBanned":false,
        "ownedProfiles":[{"id":"aa","rps":1,"ownedProfilesNo":2,"owner":"bb","creator":"cc","isDomain":true},{}]})");
    EXPECT_EQ(full.rps, 40);
    EXPECT_EQ(full.balance, 1000);
    EXPECT_EQ(full.height, 975);
    EXPECT_EQ(full.generatedRPs, 5);
    EXPECT_TRUE(full.isDomain);
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(full.ownedProfiles.size(), 2);
    // The creator key in the input leaves no mark on the compared record, and the count comes from
    // ownedProfilesNo.
    EXPECT_EQ(full.ownedProfiles[0], (OwnedProfile{.id = "aa", .rps = 1, .isDomain = true, .ownedProfilesCount = 2, .ownerId = "bb"}));
    EXPECT_EQ(full.ownedProfiles[1], OwnedProfile{});
    // Each text holds one value of the wrong type. A fault inside a single owned profile refuses
    // the whole answer.
    for (const char* rejected : {R"({"rps":5.0})", R"({"name":7})", R"({"isBanned":"no"})", R"({"ownedProfiles":{}})",
                                 R"({"ownedProfiles":[1]})", R"({"ownedProfiles":[{"link":3}]})", R"({"ownerId":5})"}) {
        EXPECT_THROW(read(rejected), MinerError) << rejected;
    }
}
