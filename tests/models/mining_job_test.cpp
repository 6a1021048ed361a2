#include "model_printers.h"
#include "models/mining_job.h"
#include "scoped_time_zone.h"
#include "utils/miner_error.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// 2024-06-10T10:00:00.250, then .250125 and 10:01:30.250248, in Central European
// summer time.
constexpr qint64 kWholeMillisecond = 1718006400250000;
constexpr qint64 kStart = 1718006400250125;
// Lies 90'000'123 microseconds after kStart; the odd 123 would be lost if a duration were worked
// out in milliseconds.
constexpr qint64 kEnd = 1718006490250248;

LocalDateTime at(qint64 microseconds)
{
    return LocalDateTime::fromMicrosecondsSinceEpoch(microseconds);
}

// Leaves each key that the defaults test treats as optional at the type's own default, so this job
// also serves as the expected result there. Its start is a whole millisecond, which gives a time
// text with three fraction digits.
MiningJob minimalJob()
{
    return MiningJob{.id = "1718006400250",
                     .content = "0xabcd",
                     .leader = "01",
                     .owner = "ff",
                     .height = 300,
                     .rewardType = "1",
                     .difficulty = 6,
                     .startNonce = 1000,
                     .endNonce = 9999,
                     .startTime = at(kWholeMillisecond)};
}

// Every field away from its default, so a field lost on the way shows.
MiningJob fullJob()
{
    MiningJob job = minimalJob();
    job.startTime = at(kStart);
    job.endTime = at(kEnd);
    job.foundNonce = 4242;
    job.foundHash = "000000abc";
    job.completed = true;
    job.successful = true;
    job.error = "disk full";
    job.broadcastSuccessful = true;
    job.broadcastError = "timeout";
    job.broadcastHash = "beef";
    job.lastTriedNonce = 4242;
    // Differs from foundNonce, as completedHash does from foundHash, so that mixing up the two
    // pairs shows in a comparison.
    job.completedNonce = 4241;
    job.completedHash = "0000001";
    job.workerLastNonces = {{0, 2999}, {1, 4242}, {10, 9999}};
    // A whole number on purpose: it must be written as 1.0, not 1, to stay a real in the text.
    job.speedMultiplier = 1.0;
    job.foundTimestamp = 1718006489;
    job.lastHashRate = 12345.5;
    // Far from the 90 seconds between start and end time, so the duration test can tell which of
    // the two was used.
    job.miningMs = 61'500;
    return job;
}

class MiningJobTest : public ::testing::Test {
    ScopedTimeZone _zone{kCentralEurope};
};

} // namespace

TEST_F(MiningJobTest, SurvivesAJsonTextRoundTrip)
{
    for (const MiningJob& job : {minimalJob(), fullJob()}) {
        SCOPED_TRACE(job.toJson().dump());
        // Going through text, not just the Json object, also tests how numbers and times are
        // spelled. The minimal job covers the nulls and absent keys, the full one the values.
        EXPECT_EQ(MiningJob::fromJson(Json::parse(job.toJson().dump())), job);
    }
}

TEST_F(MiningJobTest, WritesEveryKeyInOrderWithTimesAsLocalText)
{
    // Json is the ordered variant, which keeps keys as inserted, so comparing the dumps checks
    // their order as well. Unset fields are written as null, except foundTimestamp, lastHashRate
    // and miningMs, which are left out altogether.
    EXPECT_EQ(minimalJob().toJson().dump(),
              R"({"id":"1718006400250","content":"0xabcd","leader":"01","owner":"ff",)"
              R"("height":300,"rewardType":"1","difficulty":6,"startNonce":1000,"endNonce":9999,)"
              R"("startTime":"2024-06-10T10:00:00.250","endTime":null,"foundNonce":null,)"
              R"("foundHash":null,"completed":false,"successful":false,"error":null,)"
              R"("broadcastSuccessful":false,"broadcastError":null,"broadcastHash":null,)"
              R"("lastTriedNonce":0,"completedNonce":null,"completedHash":null,)"
              R"("workerLastNonces":{},"speedMultiplier":null})");
    // With everything set, the last three keys appear, both times carry six fraction digits, and
    // the worker numbers become text keys, as JSON allows no others.
    EXPECT_EQ(fullJob().toJson().dump(),
              R"({"id":"1718006400250","content":"0xabcd","leader":"01","owner":"ff",)"
              R"("height":300,"rewardType":"1","difficulty":6,"startNonce":1000,"endNonce":9999,)"
              R"("startTime":"2024-06-10T10:00:00.250125","endTime":"2024-06-10T10:01:30.250248",)"
              R"("foundNonce":4242,"foundHash":"000000abc","completed":true,"successful":true,)"
              R"("error":"disk full","broadcastSuccessful":true,"broadcastError":"timeout",)"
              R"("broadcastHash":"beef","lastTriedNonce":4242,"completedNonce":4241,)"
              R"("completedHash":"0000001","workerLastNonces":{"0":2999,"1":4242,"10":9999},)"
              R"("speedMultiplier":1.0,"foundTimestamp":1718006489,"lastHashRate":12345.5,"miningMs":61500})");
}

TEST_F(MiningJobTest, ReadingRejectsMissingAndMistypedValues)
{
    // Types are strict: 5.0 is no integer although its value is whole, and "6" is no number.
    // 9223372036854775808 is 2^63, one more than a qint64 holds, and must be refused instead of
    // wrapping to a negative nonce. The worker key "1a" must not be read as 1.
    const struct {
        const char* key;
        std::optional<Json> value; // none removes the key
    } cases[] = {
        {"id", std::nullopt},
        {"id", nullptr},
        {"content", 5},
        {"height", Json::parse("5.0")},
        {"difficulty", "6"},
        {"startNonce", nullptr},
        {"lastTriedNonce", Json::parse("9223372036854775808")},
        {"foundNonce", 7.5},
        {"completed", "true"},
        {"startTime", std::nullopt},
        {"startTime", "yesterday"},
        {"startTime", 1718006400250},
        {"endTime", "2024-02-30T10:00:00"},
        {"workerLastNonces", Json{{"a", 1}}},
        {"workerLastNonces", Json{{"1a", 1}}},
        {"workerLastNonces", Json{{"0", 1.5}}},
        {"workerLastNonces", Json::array({1})},
        {"speedMultiplier", "2"},
        {"foundTimestamp", Json::parse("1718006489.0")},
        {"foundTimestamp", "1718006489"},
        {"lastHashRate", "12345.5"},
        {"miningMs", 61.5},
    };
    for (const auto& c : cases) {
        // Each case breaks a single key of an otherwise valid record, so a refusal can only come
        // from that key.
        Json json = fullJob().toJson();
        if (c.value)
            json[c.key] = *c.value;
        else
            json.erase(c.key);
        SCOPED_TRACE(json.dump());
        try {
            MiningJob::fromJson(json);
            // Reached only when fromJson did not throw. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const MinerError& e) {
            // The message has to name the key at fault; an error about some other key would not
            // pass.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.key))) << e.what();
        }
    }
    // A top level that is no object must also surface as MinerError, not as an exception of the
    // JSON library.
    EXPECT_THROW(MiningJob::fromJson(Json::array()), MinerError);
}

TEST_F(MiningJobTest, ReadingFillsDefaultsForMissingOrNullValues)
{
    const char* optionalKeys[] = {"endTime", "foundNonce", "foundHash", "completed",
                                  "successful", "error", "broadcastSuccessful",
                                  "broadcastError", "broadcastHash", "lastTriedNonce",
                                  "completedNonce", "completedHash", "workerLastNonces",
                                  "speedMultiplier", "foundTimestamp", "lastHashRate", "miningMs"};
    MiningJob expected = minimalJob();
    // The JSON comes from fullJob, whose required fields match minimalJob's except for the start
    // time.
    expected.startTime = at(kStart);
    // A missing lastTriedNonce falls back to the record's own startNonce, here 1000, and not to
    // the 0 that a new job holds.
    expected.lastTriedNonce = expected.startNonce;

    // A key set to null and a key that is absent must read the same. The unknown key added below
    // shows that extra keys do not make a record unreadable.
    for (const bool asNull : {false, true}) {
        Json json = fullJob().toJson();
        json["unknownKey"] = "ignored";
        for (const char* key : optionalKeys) {
            if (asNull)
                json[key] = nullptr;
            else
                json.erase(key);
        }
        SCOPED_TRACE(json.dump());
        EXPECT_EQ(MiningJob::fromJson(json), expected);
    }
}

TEST_F(MiningJobTest, ReadsAnIntegerSpeedMultiplierAsARealAndWritesItAsOne)
{
    Json json = minimalJob().toJson();
    // Stored as the integer 2, which JSON keeps apart from 2.0; the reader takes both, and the
    // writer settles on the real.
    json["speedMultiplier"] = 2;
    const MiningJob job = MiningJob::fromJson(json);
    EXPECT_EQ(job.speedMultiplier, 2.0);
    EXPECT_EQ(job.toJson()["speedMultiplier"].dump(), "2.0");
}

TEST_F(MiningJobTest, CopyWithSetsTheGivenFieldsAndKeepsTheRest)
{
    const QMap<int, qint64> nonces{{0, 1500}, {1, 6000}};
    // Only the fields named here are set in the argument. The expected job is built by plain
    // assignment, so it does not lean on copyWith.
    const MiningJob changed = minimalJob().copyWith({.endTime = at(kEnd),
                                                     .foundNonce = 4242,
                                                     .foundHash = "000000abc",
                                                     .completed = true,
                                                     .successful = true,
                                                     .broadcastSuccessful = true,
                                                     .broadcastError = "timeout",
                                                     .broadcastHash = "beef",
                                                     .lastTriedNonce = 4242,
                                                     .workerLastNonces = nonces,
                                                     .speedMultiplier = 0.5,
                                                     .foundTimestamp = 1718006489,
                                                     .lastHashRate = 2500.0,
                                                     .miningMs = 90'000});
    MiningJob expected = minimalJob();
    expected.endTime = at(kEnd);
    expected.foundNonce = 4242;
    expected.foundHash = "000000abc";
    expected.completed = true;
    expected.successful = true;
    expected.broadcastSuccessful = true;
    expected.broadcastError = "timeout";
    expected.broadcastHash = "beef";
    expected.lastTriedNonce = 4242;
    expected.workerLastNonces = nonces;
    expected.speedMultiplier = 0.5;
    expected.foundTimestamp = 1718006489;
    expected.lastHashRate = 2500.0;
    expected.miningMs = 90'000;
    EXPECT_EQ(changed, expected);
}

TEST_F(MiningJobTest, CopyWithCannotClearAField)
{
    const MiningJob job = fullJob();
    // An empty optional means "leave as it is", the same as not naming the field, so foundNonce
    // stays 4242 and broadcastError stays "timeout".
    const MiningJob copy = job.copyWith({.foundNonce = std::nullopt, .broadcastError = std::nullopt});
    EXPECT_EQ(copy, job);
    // QMap shares its data between copies until one is changed, so a copy that leaves the nonces
    // alone must not duplicate the map.
    EXPECT_TRUE(copy.workerLastNonces.isSharedWith(job.workerLastNonces));
}

// A job continued after lying stopped counts its time mining, not the time since its
// start; records stored before that was kept run from start to end time.
TEST_F(MiningJobTest, DurationIsTheTimeSpentMiningOrElseFromStartToEndTime)
{
    // miningMs wins even though start and end time are both set and lie 90 seconds apart.
    EXPECT_EQ(fullJob().duration(), 61'500ms);
    MiningJob earlier = fullJob();
    // Without miningMs the duration is endTime minus startTime, kept to the microsecond: 90.000123
    // seconds.
    earlier.miningMs.reset();
    EXPECT_EQ(earlier.duration(), 90'000'123us);

    // A completed record read from storage without an end time has no duration.
    Json json = earlier.toJson();
    json.erase("endTime");
    const MiningJob stored = MiningJob::fromJson(json);
    // Guards the premise: the record must still count as completed, or the missing duration would
    // prove nothing about finished jobs.
    ASSERT_TRUE(stored.completed);
    EXPECT_EQ(stored.duration(), std::nullopt);
}

// The ends of batches that run past their worker's cell are kept, and only when there
// are some: a record without them reads and writes as before.
TEST_F(MiningJobTest, KeepsTheEndsOfBatchesThatRunPastTheirCell)
{
    MiningJob job = fullJob();
    EXPECT_FALSE(job.toJson().contains("workerBatchEnds"));
    job.workerBatchEnds = {{1, 29'999}, {10, 1'009'999}};
    const Json json = Json::parse(job.toJson().dump());
    EXPECT_EQ(json.at("workerBatchEnds").dump(), R"({"1":29999,"10":1009999})");
    EXPECT_EQ(MiningJob::fromJson(json), job);
    EXPECT_EQ(job.copyWith({.workerBatchEnds = QMap<int, qint64>()}).workerBatchEnds, (QMap<int, qint64>()));
    Json mistyped = json;
    mistyped["workerBatchEnds"] = Json{{"x", 1}};
    EXPECT_THROW(MiningJob::fromJson(mistyped), MinerError);
}
