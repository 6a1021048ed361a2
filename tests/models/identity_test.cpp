/*
 * Tests the identity record: its stored map form, copying, the type and colour derived from node
 * figures, key generation and the WIF text shown to a user. Most tests start from one filled-in
 * sample, change a field or a map key and compare whole records, so an unexpected change elsewhere
 * also fails. The fixture holds a fixed time zone during each test because the map form writes
 * creation times as local time. Two tests also capture the log to make sure private keys stay out
 * of it.
 */
#include "models/identity.h"

#include "scoped_time_zone.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "utils/key_crypto.h"
#include "utils/miner_error.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// The figures are nonzero and the flags true except for isImported, so a field lost in a
// conversion differs from what an absent key reads as. The private key is the WIF form of the
// number 1, which the display test below converts from hex.
Identity full()
{
    return Identity{.id = "1718006400250", .name = "Main", .privateKey = "KwCfBb50ZjDjuYpUogQAkT8QzuaNhTr6oSyyl4Y7wSU48gBNtgJu",
                    .publicKey = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
                    .address = "751e76e8199196d454941c45d1b3a323f1433bd6",
                    .createdAt = LocalDateTime::fromMicrosecondsSinceEpoch(1718006400250125), .isDefault = true,
                    .isImported = false, .ownerId = "751e76e8199196d454941c45d1b3a323f1433bd6", .isDomain = true,
                    .rps = 40, .balance = 1000, .height = 975, .generatedRPs = 5, .ownedProfilesNo = 2, .nftSlots = 3,
                    .durability = 1.0, .currentBlockHeight = 1000, .hasLoadedProfileInfo = true,
                    .isLoadingProfileInfo = true, .notRegistered = true};
}

class IdentityTest : public ::testing::Test {
    // The sample's createdAt is 08:00:00.250125 in UTC, and the expected map text says
    // 10:00:00.250125. That holds only with the two hours of Central European summer time, so the
    // zone must be in place before a test body runs.
    ScopedTimeZone _zone{kCentralEurope};
};

} // namespace

TEST_F(IdentityTest, MapFormHasItsKeysInOrderAndReadsBack)
{
    const Json map = full().toMap();
    // The full text is compared, so a reordered, renamed or added key fails. isLoadingProfileInfo
    // is true in the sample yet written as false: a load in progress does not outlive the running
    // program.
    EXPECT_EQ(map.dump(),
              R"({"id":"1718006400250","name":"Main","privateKey":"KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn",)"
              R"("publicKey":"0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",)"
              R"("address":"751e76e8199196d454941c45d1b3a323f1433bd6","createdAt":"2024-06-10T10:00:00.250125",)"
              R"("isDefault":true,"isImported":false,"ownerId":"751e76e8199196d454941c45d1b3a323f1433bd6","isDomain":true,)"
              R"("rps":40,"balance":1000,"height":975,"generatedRPs":5,"ownedProfilesNo":2,"nftSlots":3,)"
              R"("hasLoadedProfileInfo":true,"isLoadingProfileInfo":false,"durability":1.0,"currentBlockHeight":1000,)"
              R"("notRegistered":true})");
    Identity expected = full();
    expected.isLoadingProfileInfo = false;
    // Goes through text and back, so the reading is tested on what a parser delivers and not on
    // the map still in memory.
    EXPECT_EQ(Identity::fromMap(Json::parse(map.dump())), expected);

    // These four keys are enough for a record. The time has three decimals here against six in the
    // sample, and both are read.
    const Identity minimal = Identity::fromMap(
        Json{{"id", "1"}, {"name", "n"}, {"address", "ab"}, {"createdAt", "2024-06-11T10:30:20.123"}});
    EXPECT_EQ(minimal.privateKey, std::nullopt);
    EXPECT_FALSE(minimal.isDefault || minimal.isImported || minimal.isDomain || minimal.hasLoadedProfileInfo
                 || minimal.notRegistered);
    EXPECT_EQ(minimal.rps + minimal.balance + minimal.height + minimal.nftSlots, 0);
    EXPECT_EQ(minimal.durability, 0.0);
    // Durability stays a real in JSON even at zero, which is why the text is checked and not just
    // the number.
    EXPECT_EQ(minimal.toMap()["durability"].dump(), "0.0");
    EXPECT_EQ(minimal.toMap()["notRegistered"], false) << "written when false too";
}

TEST_F(IdentityTest, RecordsStoredBeforeTheRegistrationFlagReadAsRegistered)
{
    Identity expected = full();
    expected.isLoadingProfileInfo = false;
    expected.notRegistered = false;
    // An empty optional stands for a missing key, while one holding nullptr has a value, the JSON
    // null. Both must read as false, which means registered.
    for (const std::optional<Json>& stored : {std::optional<Json>(), std::optional<Json>(nullptr)}) {
        Json map = full().toMap();
        if (stored)
            map["notRegistered"] = *stored;
        else
            map.erase("notRegistered");
        EXPECT_EQ(Identity::fromMap(map), expected) << (stored ? "null" : "absent");
    }
}

TEST_F(IdentityTest, MapFormIsStrict)
{
    // An optional without a value removes the key, and nullptr stores a JSON null. The flag
    // refuses both "true" and 1, so neither strings nor numbers pass for booleans.
    const struct {
        const char* key;
        std::optional<Json> value;
    } cases[] = {
        {"id", std::nullopt}, {"name", 5}, {"address", nullptr}, {"createdAt", "yesterday"},
        {"createdAt", std::nullopt}, {"isDefault", "true"}, {"rps", 4.5}, {"balance", "1"},
        {"durability", "1.0"}, {"privateKey", 7}, {"notRegistered", "true"}, {"notRegistered", 1},
    };
    for (const auto& c : cases) {
        Json map = full().toMap();
        if (c.value)
            map[c.key] = *c.value;
        else
            map.erase(c.key);
        // A try block is used because the message matters as well: it must name the key at fault.
        // Reaching the line after fromMap means the bad map was accepted.
        try {
            Identity::fromMap(map);
            ADD_FAILURE() << c.key << " accepted";
        } catch (const MinerError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.key))) << e.what();
        }
    }
    // The one leniency among the numbers tried here: 1 is accepted for durability, while 4.5 for
    // rps is refused above.
    EXPECT_NO_THROW(Identity::fromMap([] { Json m = full().toMap(); m["durability"] = 1; return m; }()))
        << "an integer durability reads as a real";
}

TEST_F(IdentityTest, CopyWithChangesOnlyWhatItIsGiven)
{
    const Identity renamed = full().copyWith({.name = "Other"});
    Identity expected = full();
    expected.name = "Other";
    EXPECT_EQ(renamed, expected);
    // Zero and false count as given values, so isDefault and notRegistered really change from true
    // to false. Designated initialisers must follow the declaration order of the members, so these
    // names cannot be freely rearranged.
    const Identity figures =
        full().copyWith({.balance = 5, .durability = 0.25, .isDefault = false, .notRegistered = false, .rps = 0});
    EXPECT_EQ(figures.balance, 5);
    EXPECT_FALSE(figures.notRegistered);
    EXPECT_EQ(figures.durability, 0.25);
    EXPECT_FALSE(figures.isDefault);
    EXPECT_EQ(figures.ownerId, full().ownerId) << "an owner cannot be cleared";
}

TEST_F(IdentityTest, TypeAndColourFollowTheNodesFigures)
{
    // Starts from an identity with address aa11 and sets just the three figures that vary between
    // the cases.
    const auto with = [](std::optional<QString> owner, qint64 rps, bool domain) {
        Identity i = Identity::importFromAddress("n", "aa11");
        i.ownerId = owner;
        i.rps = rps;
        i.isDomain = domain;
        return i;
    };
    // Without an owner, or with an rps of 0, the identity counts as not registered. Otherwise
    // owner aa11, equal to the address, gives Master, the domain flag gives Domain in the case
    // tried, and a different owner gives NFT.
    const struct {
        Identity identity;
        const char* type;
        IdentityColor colour;
    } cases[] = {
        {with(std::nullopt, 5, false), "Not Registered", IdentityColor::Grey},
        {with("", 5, false), "Not Registered", IdentityColor::Grey},
        {with("aa11", 0, false), "Not Registered", IdentityColor::Grey},
        {with("aa11", 1, false), "Master", IdentityColor::Purple},
        {with("AA11", 1, true), "Domain", IdentityColor::Blue},
        {with("bb22", 1, false), "NFT", IdentityColor::Green},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.identity.getIdentityType(), c.type);
        EXPECT_EQ(c.identity.getIdentityTypeColor(), c.colour);
    }
}

TEST_F(IdentityTest, AGeneratedIdentityHoldsAKeyPairThatBelongsTogether)
{
    // Must exist before the identity is generated, or a key logged during generation would escape
    // the check at the end.
    LogCapture log;
    const Identity identity = awaitTask(Identity::generate("Fresh"));
    // Both keys are optional and are dereferenced from here on, so the test stops if either is
    // absent.
    ASSERT_TRUE(identity.privateKey && identity.publicKey);
    // A WIF key for a compressed public key on the main network has 52 characters and starts with
    // K or L.
    EXPECT_EQ(identity.privateKey->size(), 52);
    EXPECT_TRUE(identity.privateKey->startsWith('K') || identity.privateKey->startsWith('L'));
    const std::optional<QByteArray> key = KeyCrypto::fromWif(*identity.privateKey);
    ASSERT_TRUE(key) << "the WIF does not decode";
    const QByteArray publicKey = QByteArray::fromHex(identity.publicKey->toLatin1());
    // A compressed public key is 33 bytes, hence 66 hex digits.
    EXPECT_EQ(identity.publicKey->size(), 66);
    EXPECT_TRUE(KeyCrypto::isValidPublicKey(publicKey));
    // Deriving the public key again from the decoded private key proves that the two belong
    // together, which valid formats alone would not.
    EXPECT_EQ(KeyCrypto::compressedPublicKey(*key), publicKey);
    // RIPEMD-160 of SHA-256, computed here without the code under test.
    const QByteArray sha = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256);
    EXPECT_EQ(identity.address, QString::fromLatin1(KeyCrypto::ripemd160(sha).toHex()));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(identity.address).hasMatch());
    EXPECT_FALSE(identity.isImported || identity.isDefault);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(*identity.privateKey)) << "a private key reached the log";
}

TEST_F(IdentityTest, WifForDisplay)
{
    const auto shown = [](std::optional<QString> key) {
        Identity i = Identity::importFromAddress("n", "aa");
        i.privateKey = key;
        return Identity::_getWIFPrivateKey(i);
    };
    EXPECT_EQ(shown(std::nullopt), std::nullopt);
    // Sixty-four hex digits are taken as a raw key and converted to WIF for a compressed public
    // key.
    EXPECT_EQ(shown("0000000000000000000000000000000000000000000000000000000000000001"),
              "KwCfBb50ZjDjuYpUogQAkT8QzuaNhTr6oSyyl4Y7wSU48gBNtgJu");
    EXPECT_EQ(shown("KwCfBb50ZjDjuYpUogQAkT8QzuaNhTr6oSyyl4Y7wSU48gBNtgJu"),
              "KwCfBb50ZjDjuYpUogQAkT8QzuaNhTr6oSyyl4Y7wSU48gBNtgJu");
    // 51 characters starting with 5 is the shape of a WIF key for an uncompressed public key, and
    // it comes back unchanged.
    const QString uncompressed = "5" + QString(50, u'H');
    EXPECT_EQ(shown(uncompressed), uncompressed);
    LogCapture log;
    // 53 characters, one more than a compressed WIF key has. The text is still returned as it
    // came, with one error line that must not quote it.
    const QString tooLong = "K" + QString(52, u'x');
    EXPECT_EQ(shown(tooLong), tooLong);
    ASSERT_EQ(log.lines().filter("Error converting to WIF: ").size(), 1);
    EXPECT_FALSE(log.lines().join('\n').contains(tooLong)) << "the key reached the log";
}
