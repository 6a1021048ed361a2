#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "utils/key_crypto.h"
#include "utils/miner_error.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

const QString kAddress = QStringLiteral("751e76e8199196d454941c45d1b3a323f1433bd6");

QString address(int n)
{
    return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
}

std::string text(const QString& value)
{
    return value.toStdString();
}

// A service over the test program's own keyring entries and preferences, emptied first.
class Identities : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* key : {"encrypted_identities", "identity_password_hash"}) {
            awaitTask(SecureStore::instance().remove(key));
            prefs.remove(key);
        }
        for (const char* key : {"default_identity_id", "identity_auth_method", "identity_auth_enabled"})
            prefs.remove(key);
    }

    QList<Identity> list() { return awaitTask(service.getIdentities()); }
    std::optional<QString> vault(const QString& key) { return awaitTask(SecureStore::instance().read(key)); }
    QStringList names()
    {
        QStringList out;
        for (const Identity& i : list())
            out.append(i.name + (i.isDefault ? "*" : ""));
        return out;
    }
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const MinerError& e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }

    PreferencesStore& prefs = PreferencesStore::instance();
    IdentityService service;
    LogCapture log;
};

} // namespace

TEST_F(Identities, StorageReadsTheVaultFirstThenOldPreferencesPlainOrScrambled)
{
    PlatformStorageService& storage = PlatformStorageService::_instance();
    const QString key = QStringLiteral("storage_test");
    awaitTask(SecureStore::instance().remove(key));
    storage._simpleDecrypt("encrypted_"); // makes the setting when it is absent
    const QString scrambleKey = prefs.getString("storage_scramble_key").value();
    ASSERT_EQ(scrambleKey.size(), PlatformStorageService::kScrambleKeyLength);
    // Beyond Basic Latin, and the key's own characters, which scramble to code unit 0.
    const QString plain = QStringLiteral("[\"é€ 日本\"]") + scrambleKey.left(3);
    prefs.setString(key, "encrypted_" + PlatformStorageService::scramble(plain, scrambleKey));
    EXPECT_EQ(awaitTask(storage.read(key)), plain);
    prefs.setString(key, "encrypted_");
    EXPECT_EQ(awaitTask(storage.read(key)), QString(""));
    prefs.setString(key, "[1,2]");
    EXPECT_EQ(awaitTask(storage.read(key)), QString("[1,2]"));

    awaitTask(storage.write(key, "from the vault"));
    EXPECT_FALSE(prefs.contains(key)) << "the old copy stays behind";
    prefs.setString(key, "older");
    EXPECT_EQ(awaitTask(storage.read(key)), QString("from the vault"));
    awaitTask(SecureStore::instance().remove(key));
    prefs.remove(key);
    EXPECT_EQ(awaitTask(storage.read(key)), std::nullopt);
}

TEST_F(Identities, FirstBecomesDefaultAndDeletingTheDefaultPassesItOn)
{
    const Identity first = awaitTask(service.addIdentity("First"));
    EXPECT_TRUE(first.isDefault);
    EXPECT_EQ(prefs.getString("default_identity_id"), first.id);
    const Identity second = awaitTask(service.importIdentity("Second", "0x" + kAddress));
    EXPECT_FALSE(second.isDefault);
    EXPECT_EQ(second.address, "0x" + kAddress) << "kept as entered";
    EXPECT_EQ(names(), QStringList({"First*", "Second"}));
    EXPECT_TRUE(vault("encrypted_identities")->startsWith("[{\"id\":"));

    EXPECT_EQ(failureOf(service.deleteIdentity("nope")), "Identity not found");
    EXPECT_EQ(names(), QStringList({"First*", "Second"}));
    awaitTask(service.deleteIdentity(first.id));
    EXPECT_EQ(names(), QStringList({"Second*"}));
    EXPECT_EQ(prefs.getString("default_identity_id"), second.id);
    awaitTask(service.deleteIdentity(second.id));
    EXPECT_EQ(vault("encrypted_identities"), QString("[]"));
    EXPECT_EQ(prefs.getString("default_identity_id"), second.id) << "an empty list leaves the key as it was";
    EXPECT_EQ(awaitTask(service.getDefaultIdentity()), std::nullopt);
}

TEST_F(Identities, ProfileIdsThatImportAndThoseThatDoNot)
{
    const struct {
        QString address;
        bool valid;
    } cases[] = {
        {"0x" + kAddress, true}, {kAddress.toUpper(), true}, {QString(32, u'a'), true}, {QString(70, u'f'), true},
        {QString(31, u'a'), false}, {QString(71, u'a'), false}, {"0X" + kAddress, false},
        {kAddress.left(20) + " " + kAddress.mid(21), false}, {"0x0x" + kAddress, false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentityService::_isValidAddress(c.address), c.valid) << c.address.toStdString();
        if (!c.valid) {
            EXPECT_EQ(failureOf(service.importIdentity("n", c.address)), "Invalid address format");
        }
    }
    awaitTask(service.importIdentity("a", kAddress));
    awaitTask(service.importIdentity("b", kAddress));
    EXPECT_EQ(list().size(), 2) << "a repeated profile ID is a second identity";
}

TEST_F(Identities, JsonImportSkipsWhatItCannotUseAndExportImportsBackWithoutKeys)
{
    awaitTask(service.importIdentity("Stored", kAddress));
    const QString document = QString::fromStdString(Json{{"identities", Json::array({
        Json{{"name", "New"}, {"address", text(address(1))}, {"isDefault", true}, {"privateKey", "KwDi"}},
        Json{{"name", "Again"}, {"address", text(address(1))}},
        Json{{"name", "Stored twice"}, {"address", text(kAddress)}},
        Json{{"name", "Upper"}, {"address", text(kAddress.toUpper())}},
        Json{{"name", "Prefixed"}, {"address", "0x" + text(kAddress)}},
        Json{{"name", "Bad"}, {"address", "xyz"}},
        Json{{"address", text(address(2))}},
        Json(7),
    })}}.dump());
    const QList<Identity> added = awaitTask(service.importIdentitiesFromJson(document));
    QStringList addedNames;
    for (const Identity& i : added) {
        addedNames.append(i.name);
        EXPECT_TRUE(i.isImported && !i.isDefault && !i.privateKey);
    }
    EXPECT_EQ(addedNames, QStringList({"New", "Upper", "Prefixed"}));
    EXPECT_EQ(log.lines().filter("Skipping duplicate identity with address: ").size(), 2);
    EXPECT_TRUE(log.contains("Skipping identity with invalid address: xyz"));
    EXPECT_EQ(log.lines().filter("Skipping invalid identity data: ").size(), 2);

    EXPECT_EQ(failureOf(service.importIdentitiesFromJson("[]")), "Invalid JSON format: expected an object");
    EXPECT_EQ(failureOf(service.importIdentitiesFromJson("{\"x\":1}")), "Invalid JSON format: missing or invalid identities list");
    const QString before = *vault("encrypted_identities");
    EXPECT_TRUE(awaitTask(service.importIdentitiesFromJson("{\"identities\":[]}")).isEmpty());
    EXPECT_EQ(*vault("encrypted_identities"), before) << "nothing new, nothing saved";

    awaitTask(service.addIdentity("Generated"));
    const Json exported = Json::parse(awaitTask(service.exportIdentitiesAsJson()).toStdString());
    EXPECT_EQ(exported["version"], "1.0");
    EXPECT_EQ(exported["identities"].size(), 5u);
    for (const auto& entry : exported["identities"]) {
        EXPECT_EQ(QStringList({"name", "address", "isDefault", "isImported"}).size(), int(entry.size()));
        EXPECT_TRUE(entry["isImported"].get<bool>());
    }
    SetUp(); // an empty store
    const QList<Identity> back = awaitTask(service.importIdentitiesFromJson(QString::fromStdString(exported.dump())));
    EXPECT_EQ(back.size(), 5);
    for (const Identity& i : list())
        EXPECT_TRUE(i.isImported && !i.isDefault && !i.privateKey && !i.publicKey);
    EXPECT_EQ(awaitTask(service.getDefaultIdentity())->name, "Stored");
}

TEST_F(Identities, IdsStayUniqueForIdentitiesMadeInOneMillisecond)
{
    Json entries = Json::array();
    for (int n = 1; n <= 10; ++n)
        entries.push_back(Json{{"name", "n"}, {"address", text(address(n))}});
    awaitTask(service.importIdentitiesFromJson(QString::fromStdString(Json{{"identities", entries}}.dump())));
    awaitTask(service.importIdentity("one more", address(11)));
    QSet<QString> ids;
    for (const Identity& i : list()) {
        ids.insert(i.id);
        bool decimal = false;
        i.id.toLongLong(&decimal);
        EXPECT_TRUE(decimal) << i.id.toStdString();
    }
    EXPECT_EQ(ids.size(), 11);
}

TEST_F(Identities, DefaultFollowsTheChoiceAndAnUnknownIdClearsIt)
{
    const Identity a = awaitTask(service.importIdentity("A", address(1)));
    const Identity b = awaitTask(service.importIdentity("B", address(2)));
    awaitTask(service.setDefaultIdentity(b.id));
    EXPECT_EQ(names(), QStringList({"A", "B*"}));
    EXPECT_EQ(awaitTask(service.getDefaultIdentity())->id, b.id);
    awaitTask(service.updateIdentityName(a.id, "Renamed"));
    awaitTask(service.setDefaultIdentity("unknown"));
    EXPECT_EQ(names(), QStringList({"Renamed", "B"}));
    EXPECT_EQ(awaitTask(service.getDefaultIdentity())->id, a.id);
}

TEST_F(Identities, AnUnreadableStoredListIsKeptAsideBeforeItIsWrittenOver)
{
    awaitTask(SecureStore::instance().write("encrypted_identities", "{not a list"));
    EXPECT_TRUE(list().isEmpty());
    EXPECT_FALSE(log.lines().filter("Error reading identities from storage: ").isEmpty());
    awaitTask(service.addIdentity("After"));
    const QStringList kept = log.lines().filter("Unreadable stored identities kept under encrypted_identities_backup_");
    ASSERT_EQ(kept.size(), 1);
    const QString backupKey = kept.first().section(' ', -1);
    EXPECT_EQ(vault(backupKey), QString("{not a list"));
    const std::optional<QString> notice = service.takeStorageNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(backupKey));
    EXPECT_EQ(service.takeStorageNotice(), std::nullopt) << "the user is told once";
    EXPECT_EQ(names(), QStringList({"After*"}));
    awaitTask(SecureStore::instance().remove(backupKey));
}

TEST_F(Identities, FreshInstallationHasTheGateOpen)
{
    EXPECT_EQ(awaitTask(service.getAuthMethod()), "biometric");
    EXPECT_FALSE(awaitTask(service.isAuthenticationEnabled()));
    EXPECT_FALSE(awaitTask(service.hasPasswordSet()));
    EXPECT_FALSE(awaitTask(service.verifyPassword("anything")));
    EXPECT_TRUE(awaitTask(service.authenticate()));
    EXPECT_TRUE(log.contains("Authentication is disabled"));
    EXPECT_FALSE(awaitTask(service.isBiometricAvailable()));
    EXPECT_FALSE(awaitTask(service.testBiometricAuth()));
    EXPECT_TRUE(log.contains("Biometrics not supported on this platform"));
    EXPECT_TRUE(log.contains("Biometric authentication disabled on Windows platform"));
}

TEST_F(Identities, ClosedGateRefusesAndChangesNothingUntilThePasswordOpensIt)
{
    const Identity kept = awaitTask(service.addIdentity("Kept"));
    ASSERT_TRUE(awaitTask(service.setPassword("s3cret pass")));
    EXPECT_EQ(awaitTask(service.getAuthMethod()), "password");
    EXPECT_FALSE(awaitTask(service.isAuthenticationEnabled())) << "setting a password does not close the gate";
    const QString stored = *vault("identity_password_hash");
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$600000$")) << stored.toStdString();
    awaitTask(service.setAuthenticationEnabled(true));

    const QString before = *vault("encrypted_identities");
    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    EXPECT_EQ(failureOf(service.addIdentity("Sneaky")), "Authentication failed");
    EXPECT_EQ(failureOf(service.importIdentity("Sneaky", kAddress)), "Authentication failed");
    EXPECT_EQ(failureOf(service.deleteIdentity(kept.id)), "Authentication failed");
    EXPECT_EQ(failureOf(service.exportIdentitiesAsJson()), "Authentication failed");
    EXPECT_EQ(awaitTask(service.getDefaultIdentity()), std::nullopt);
    EXPECT_EQ(*vault("encrypted_identities"), before) << "a refused operation changed the list";
    EXPECT_TRUE(log.contains("Using auth method: password"));
    EXPECT_TRUE(log.contains("Password authentication not implemented in this method"));

    EXPECT_FALSE(awaitTask(service.verifyPassword("S3cret pass")));
    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    EXPECT_TRUE(awaitTask(service.verifyPassword("s3cret pass")));
    EXPECT_EQ(list().size(), 1) << "the correct password opens the gate for this run";
    awaitTask(service.importIdentity("Now", kAddress));
    EXPECT_EQ(list().size(), 2);

    awaitTask(service.setAuthenticationEnabled(true)); // switching the gate closes the session
    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    awaitTask(service.setAuthMethod("biometric"));
    EXPECT_FALSE(awaitTask(service.authenticate()));
    EXPECT_TRUE(log.contains("Biometrics not supported on this platform, falling back to password"));
}

TEST_F(Identities, AnOldUnsaltedHashStillOpensAndIsReplaced)
{
    const QString legacy = QString::fromLatin1(KeyCrypto::sha256("old pass").toHex());
    awaitTask(PlatformStorageService::_instance().write("identity_password_hash", legacy));
    EXPECT_TRUE(awaitTask(service.hasPasswordSet()));
    EXPECT_FALSE(awaitTask(service.verifyPassword("old pas")));
    EXPECT_EQ(*vault("identity_password_hash"), legacy) << "a wrong password upgraded the hash";
    EXPECT_TRUE(awaitTask(service.verifyPassword("old pass")));
    const QString upgraded = *vault("identity_password_hash");
    EXPECT_TRUE(upgraded.startsWith("pbkdf2-sha256$600000$"));
    EXPECT_TRUE(awaitTask(service.verifyPassword("old pass")));
}

TEST_F(Identities, NoSecretReachesTheLog)
{
    const Identity generated = awaitTask(service.addIdentity("Secret"));
    awaitTask(service.exportIdentitiesAsJson());
    awaitTask(service.setPassword("hunter2-password"));
    awaitTask(service.verifyPassword("hunter2-password"));
    awaitTask(service.verifyPassword("wrong-password"));
    awaitTask(service.setAuthenticationEnabled(true));
    awaitTask(service.getDefaultIdentity());
    const QByteArray key = *KeyCrypto::fromWif(*generated.privateKey);
    const QString stored = *vault("identity_password_hash");
    const QStringList secrets = {*generated.privateKey, QString::fromLatin1(key.toHex()), "hunter2-password",
                                 "wrong-password", stored, stored.section('$', 3)};
    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}
