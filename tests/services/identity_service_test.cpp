#include "models/identity_list.h"
#include "platform/identity_file.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/failing_secure_store.h"
#include "support/log_capture.h"
#include "utils/key_crypto.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// The profile ID of the private key 1: RIPEMD-160 of SHA-256 of the generator point G.
const QString kAddress = QStringLiteral("751e76e8199196d454941c45d1b3a323f1433bd6");
const QString kPublicKeyOfOne = QStringLiteral("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
const QString kWifOfOne = QStringLiteral("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn");

QString address(int n)
{
    return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
}

std::string text(const QString& value)
{
    return value.toStdString();
}

// A record of an earlier version with its private key in the clear (64 hex digits).
Json earlierRecord(const QString& id, const QString& name, const QString& privateKey, const QString& profileId)
{
    return Json{{"id", text(id)}, {"name", text(name)}, {"privateKey", text(privateKey)},
                {"publicKey", text(kPublicKeyOfOne)}, {"address", text(profileId)},
                {"createdAt", "2024-06-11T10:30:20.123"}, {"isDefault", true}};
}

// A service over the test program's own keyring entries and preferences, emptied first.
class Identities : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* key : {"encrypted_identities", "identity_password_hash", "identity_master_key"}) {
            awaitTask(SecureStore::instance().remove(key));
            prefs.remove(key);
        }
        for (const char* key : {"default_identity_id", "identity_auth_method", "identity_auth_enabled"})
            prefs.remove(key);
        QFile::remove(IdentityFile::defaultPath());
    }

    QList<Identity> list() { return awaitTask(service.getIdentities()); }
    std::optional<QString> vault(const QString& key) { return awaitTask(SecureStore::instance().read(key)); }
    QByteArray file() const
    {
        QFile f(IdentityFile::defaultPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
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
    void keepInKeyring(const Json& records) { awaitTask(SecureStore::instance().write("encrypted_identities", QString::fromStdString(records.dump()))); }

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
    awaitTask(storage.remove(key));
    EXPECT_EQ(awaitTask(storage.read(key)), std::nullopt);
}

TEST_F(Identities, FirstBecomesDefaultAndDeletingTheDefaultPassesItOn)
{
    const Identity first = awaitTask(service.addIdentity("First"));
    EXPECT_TRUE(first.isDefault);
    EXPECT_EQ(prefs.getString("default_identity_id"), first.id);
    const Identity second = awaitTask(service.importIdentity("Second", address(2)));
    EXPECT_FALSE(second.isDefault);
    EXPECT_EQ(names(), QStringList({"First*", "Second"}));
    EXPECT_TRUE(file().startsWith("[{\"id\":"));
    EXPECT_EQ(vault("encrypted_identities"), std::nullopt) << "the list lives in the file, not the keyring";

    EXPECT_EQ(failureOf(service.deleteIdentity("nope")), "Identity not found");
    EXPECT_EQ(names(), QStringList({"First*", "Second"}));
    awaitTask(service.deleteIdentity(first.id));
    EXPECT_EQ(names(), QStringList({"Second*"}));
    EXPECT_EQ(prefs.getString("default_identity_id"), second.id);
    awaitTask(service.deleteIdentity(second.id));
    EXPECT_EQ(file(), "[]");
    EXPECT_EQ(prefs.getString("default_identity_id"), second.id) << "an empty list leaves the key as it was";
    EXPECT_EQ(awaitTask(service.getDefaultIdentity()), std::nullopt);
}

TEST_F(Identities, ProfileIdsAreStoredInOneFormAndOnce)
{
    const struct {
        QString typed;
        QString stored; // empty: refused
    } cases[] = {
        {" 0x" + kAddress + "\n", kAddress},
        {kAddress.toUpper(), kAddress},
        {"\t" + kAddress + "  ", kAddress},
        {kPublicKeyOfOne, kAddress},             // a compressed public key stands for its profile ID
        {kPublicKeyOfOne.toUpper(), kAddress},
        {kAddress.left(38), {}},
        {kAddress + "00", {}},
        {QString(32, u'a'), {}},
        {"0X" + kAddress, {}},
        {"0x0x" + kAddress, {}},
        {kAddress.left(20) + " " + kAddress.mid(20), {}},
        {"04" + kPublicKeyOfOne.mid(2), {}},      // not a compressed key's prefix
        {"02" + QString(64, u'f'), {}},           // not a point of the curve
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.typed));
        EXPECT_EQ(IdentityService::_isValidAddress(c.typed), !c.stored.isEmpty());
        if (c.stored.isEmpty()) {
            EXPECT_EQ(failureOf(service.importIdentity("n", c.typed)), "Invalid address format");
            continue;
        }
        const IdentityService::ProfileIdInput input = IdentityService::normalizeProfileId(c.typed);
        EXPECT_EQ(input.profileId, c.stored);
        EXPECT_EQ(input.fromPublicKey, c.typed.trimmed().size() == 66);
    }
    EXPECT_TRUE(list().isEmpty()) << "a refused ID stored something";

    const Identity first = awaitTask(service.importIdentity("  Cold wallet \n", " 0x" + kAddress + "\n"));
    EXPECT_EQ(first.address, kAddress);
    EXPECT_EQ(first.name, "Cold wallet");
    for (const QString& again : {kAddress, "0x" + kAddress, kAddress.toUpper(), kPublicKeyOfOne})
        EXPECT_EQ(failureOf(service.importIdentity("again", again)), "Already in your identities: Cold wallet");
    EXPECT_EQ(failureOf(service.importIdentity("   ", address(1))), "Please enter a name");
    EXPECT_EQ(names(), QStringList({"Cold wallet*"}));
}

TEST_F(Identities, JsonImportNormalisesSkipsWhatItCannotUseAndKeepsTheDocumentsDefault)
{
    const QString document = QString::fromStdString(Json{{"identities", Json::array({
        Json{{"name", "New"}, {"address", text(address(1))}, {"privateKey", "KwDi"}},
        Json{{"name", "Again"}, {"address", "0x" + text(address(1).toUpper())}},
        Json{{"name", "Chosen"}, {"address", text(" " + kAddress)}, {"isDefault", true}},
        Json{{"name", "From its key"}, {"address", text(kPublicKeyOfOne)}},
        Json{{"name", "Bad"}, {"address", "xyz"}},
        Json{{"name", "Short"}, {"address", text(address(2).left(38))}},
        Json{{"address", text(address(3))}},
        Json(7),
    })}}.dump());
    const QList<Identity> added = awaitTask(service.importIdentitiesFromJson(document));
    QStringList addedNames;
    for (const Identity& i : added) {
        addedNames.append(i.name);
        EXPECT_TRUE(i.isImported && !i.privateKey);
    }
    EXPECT_EQ(addedNames, QStringList({"New", "Chosen"}));
    EXPECT_EQ(names(), QStringList({"New", "Chosen*"})) << "into an empty store the document's default stays";
    EXPECT_EQ(list()[0].address, address(1));
    EXPECT_EQ(log.lines().filter("Skipping duplicate identity with address: ").size(), 2);
    EXPECT_TRUE(log.contains("Skipping identity with invalid address: xyz"));
    EXPECT_EQ(log.lines().filter("Skipping invalid identity data: ").size(), 2);

    // What is not an export is told so in one sentence; why it is not goes to the log.
    const QString notAnExport = "This is not an identities export: choose a file exported from the Identities screen";
    const struct {
        QString text;
        const char* logged;
    } notExports[] = {{"[]", "Not an identities export: expected an object"},
                      {"{\"x\":1}", "Not an identities export: missing or invalid identities list"},
                      {"just text", "Not an identities export: Not valid JSON: [json.exception.parse_error.101]"}};
    for (const auto& c : notExports) {
        EXPECT_EQ(failureOf(service.importIdentitiesFromJson(c.text)), notAnExport) << c.text.toStdString();
        EXPECT_FALSE(log.lines().filter(c.logged).isEmpty()) << c.logged;
    }
    const QByteArray before = file();
    EXPECT_TRUE(awaitTask(service.importIdentitiesFromJson("{\"identities\":[]}")).isEmpty());
    EXPECT_EQ(file(), before) << "nothing new, nothing saved";
    const QString another = QString::fromStdString(
        Json{{"identities", Json::array({Json{{"name", "Other"}, {"address", text(address(4))}, {"isDefault", true}}})}}.dump());
    awaitTask(service.importIdentitiesFromJson(another));
    EXPECT_EQ(names(), QStringList({"New", "Chosen*", "Other"})) << "a store with a default keeps it";
}

TEST_F(Identities, ExportedIdentitiesImportBackWithoutKeys)
{
    awaitTask(service.importIdentity("Stored", kAddress));
    awaitTask(service.addIdentity("Generated"));
    const Json exported = Json::parse(awaitTask(service.exportIdentitiesAsJson()).toStdString());
    EXPECT_EQ(exported["version"], "1.0");
    ASSERT_EQ(exported["identities"].size(), 2u);
    for (const auto& entry : exported["identities"]) {
        EXPECT_EQ(entry.size(), 4u);
        EXPECT_TRUE(entry["isImported"].get<bool>());
    }
    SetUp(); // an empty store
    const QList<Identity> back = awaitTask(service.importIdentitiesFromJson(QString::fromStdString(exported.dump())));
    EXPECT_EQ(back.size(), 2);
    for (const Identity& i : list())
        EXPECT_TRUE(i.isImported && !i.privateKey && !i.publicKey);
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
    awaitTask(service.updateIdentityName(a.id, " Renamed "));
    EXPECT_EQ(failureOf(service.updateIdentityName(a.id, " ")), "Please enter a name");
    awaitTask(service.setDefaultIdentity("unknown"));
    EXPECT_EQ(names(), QStringList({"Renamed", "B"}));
    EXPECT_EQ(awaitTask(service.getDefaultIdentity())->id, a.id);
}

TEST_F(Identities, ChangesMadeWhileOthersRunAreAllKept)
{
    const Identity a = awaitTask(service.importIdentity("A", address(1)));
    // Started together, as a fetch of profile figures racing an add from another screen.
    ProfileInfo profile;
    profile.rps = 42;
    profile.height = 900;
    QHash<QString, ProfileUpdate> updates;
    updates.insert(a.id, ProfileUpdate{.profile = profile, .chainHeight = 1000});
    auto applying = service.applyProfiles(updates);
    auto adding = service.addIdentity("B");
    auto renaming = service.updateIdentityName(a.id, "A renamed");
    awaitTask(std::move(applying));
    awaitTask(std::move(adding));
    awaitTask(std::move(renaming));
    const QList<Identity> stored = list();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].name, "A renamed");
    EXPECT_EQ(stored[0].rps, 42);
    EXPECT_DOUBLE_EQ(stored[0].durability, 0.99);
    EXPECT_EQ(stored[1].name, "B");

    updates.clear();
    updates.insert("gone", ProfileUpdate{.profile = profile, .chainHeight = 1000});
    const QByteArray before = file();
    awaitTask(service.applyProfiles(updates));
    EXPECT_EQ(file(), before) << "figures for an identity no longer stored change nothing";
}

// A keyring that cannot be read while the list is still where earlier versions kept it:
// every change fails with a message and the stored list stays byte for byte.
TEST_F(Identities, AKeyringThatCannotBeReadFailsEveryChangeAndWritesNothing)
{
    keepInKeyring(Json::array({earlierRecord("1700000000000", "Kept", QString(63, u'0') + "1", kAddress)}));
    const QString stored = *vault("encrypted_identities");
    for (const auto failure : {FlakySecureStore::Failure::AtOnce, FlakySecureStore::Failure::TimesOut}) {
        const struct {
            const char* what;
            std::function<QCoro::Task<void>()> run;
        } operations[] = {
            {"add", [&]() -> QCoro::Task<void> { co_await service.addIdentity("New"); }},
            {"import", [&]() -> QCoro::Task<void> { co_await service.importIdentity("New", address(9)); }},
            {"rename", [&]() -> QCoro::Task<void> { co_await service.updateIdentityName("1700000000000", "X"); }},
            {"set default", [&]() -> QCoro::Task<void> { co_await service.setDefaultIdentity("1700000000000"); }},
            {"delete", [&]() -> QCoro::Task<void> { co_await service.deleteIdentity("1700000000000"); }},
            {"json import", [&]() -> QCoro::Task<void> {
                 co_await service.importIdentitiesFromJson(
                     QStringLiteral("{\"identities\":[{\"name\":\"J\",\"address\":\"%1\"}]}").arg(address(8)));
             }},
            {"update all", [&]() -> QCoro::Task<void> {
                 QHash<QString, ProfileUpdate> updates;
                 updates.insert("1700000000000", ProfileUpdate{.profile = ProfileInfo{.rps = 5}, .chainHeight = 10});
                 co_await service.applyProfiles(updates);
             }},
        };
        for (const auto& operation : operations) {
            SCOPED_TRACE(operation.what);
            FlakySecureStore flaky;
            flaky.failure = failure;
            flaky.failures = 1;
            const qsizetype logged = log.lines().filter("The system keyring could not be read: Exception: Secure storage").size();
            EXPECT_EQ(failureOf(operation.run()), SecureStore::unreachableMessage());
            EXPECT_EQ(log.lines().filter("The system keyring could not be read: Exception: Secure storage").size(), logged + 1)
                << "the store's own words go to the log";
        }
        EXPECT_EQ(vault("encrypted_identities"), stored);
        EXPECT_FALSE(QFile::exists(IdentityFile::defaultPath())) << "a failed read wrote the file";
    }
    // The keyring answers again: the list moves into the file whole, the key sealed.
    EXPECT_EQ(names(), QStringList({"Kept*"}));
    EXPECT_EQ(vault("encrypted_identities"), std::nullopt);
    EXPECT_TRUE(log.contains("Identities moved from the system keyring to " + IdentityFile::defaultPath()));
    EXPECT_EQ(awaitTask(service.privateKeyWif("1700000000000")), kWifOfOne);
}

// The move's last step, taking the keyring's copy away, failed: the next start finishes it,
// and only once the file holds every identity of that copy.
TEST_F(Identities, AMoveCutShortIsFinishedAtTheNextStart)
{
    const Json earlier = Json::array({earlierRecord("1700000000000", "Kept", QString(63, u'0') + "1", kAddress)});
    keepInKeyring(earlier);
    awaitTask(service.moveFromKeyring());
    ASSERT_EQ(vault("encrypted_identities"), std::nullopt);
    keepInKeyring(earlier); // as if its removal had failed
    awaitTask(service.importIdentity("Later", address(2)));
    awaitTask(service.moveFromKeyring());
    EXPECT_EQ(vault("encrypted_identities"), std::nullopt);
    EXPECT_TRUE(log.contains("The copy of the identities left in the system keyring was removed"));

    Json other = earlier;
    other[0]["id"] = "1800000000000"; // not in the file: the user's, kept
    keepInKeyring(other);
    awaitTask(service.moveFromKeyring());
    EXPECT_TRUE(vault("encrypted_identities").has_value());
    EXPECT_EQ(names(), QStringList({"Kept*", "Later"}));
}

TEST_F(Identities, AfterTheMoveAKeyringFailureOnlyStopsWhatNeedsTheKey)
{
    const Identity generated = awaitTask(service.addIdentity("Generated"));
    IdentityService fresh; // nothing held in memory
    const QByteArray before = file();
    FlakySecureStore flaky;
    flaky.failures = 1;
    EXPECT_EQ(failureOf(fresh.addIdentity("Another")), SecureStore::unreachableMessage());
    EXPECT_EQ(file(), before);
    awaitTask(fresh.updateIdentityName(generated.id, "Renamed")); // the keyring is not needed for this
    EXPECT_EQ(names(), QStringList({"Renamed*"}));
}

TEST_F(Identities, AnUnreadableListIsToldNeverReadAsEmptyAndSetAsideOnRequest)
{
    const Identity good = awaitTask(service.importIdentity("Good", address(1)));
    Json records = Json::parse(file().toStdString());
    records.push_back(Json{{"id", "2"}, {"name", "Broken"}}); // no address, no date
    const QByteArray broken = QByteArray::fromStdString(records.dump());
    QFile f(IdentityFile::defaultPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
    f.close();

    try {
        awaitTask(service.getIdentities());
        ADD_FAILURE() << "an unreadable list was read";
    } catch (const IdentitiesUnreadable& e) {
        EXPECT_TRUE(e.canSetAside);
        EXPECT_TRUE(e.message().startsWith("The stored identities could not be read: Stored identity 2 of 2: ")) << text(e.message());
    }
    EXPECT_TRUE(failureOf(service.addIdentity("New")).startsWith("The stored identities could not be read"));
    EXPECT_TRUE(failureOf(service.importIdentity("New", address(5))).startsWith("The stored identities could not be read"));
    EXPECT_EQ(file(), broken) << "the unreadable list was written over";

    const QString told = awaitTask(service.setAsideUnreadable());
    const QStringList kept = QDir(QFileInfo(IdentityFile::defaultPath()).path()).entryList({"identities.json.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(told.contains(kept.first())) << text(told);
    QFile aside(QFileInfo(IdentityFile::defaultPath()).dir().filePath(kept.first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), broken);
    aside.remove();
    EXPECT_EQ(list(), QList<Identity>({good})) << "the readable identities go on";
    awaitTask(service.importIdentity("After", address(6)));
    EXPECT_EQ(names(), QStringList({"Good*", "After"}));
}

TEST_F(Identities, AFileThatCannotBeOpenedIsAFailureToTryAgain)
{
    // A folder where the file should be: no user, root included, can open it as a file.
    ASSERT_TRUE(QDir().mkpath(IdentityFile::defaultPath()));
    try {
        awaitTask(service.getIdentities());
        ADD_FAILURE() << "read";
    } catch (const IdentitiesUnreadable& e) {
        EXPECT_TRUE(e.canSetAside) << "what stands in the file's place can be moved aside whole";
        EXPECT_TRUE(e.message().startsWith("The identities file " + IdentityFile::defaultPath() + " could not be read"))
            << text(e.message());
    }
    EXPECT_TRUE(failureOf(service.importIdentity("New", address(2))).startsWith("The identities file"));
    EXPECT_TRUE(QFileInfo(IdentityFile::defaultPath()).isDir()) << "the failed read was written over";
    ASSERT_TRUE(QDir(IdentityFile::defaultPath()).removeRecursively());
    awaitTask(service.importIdentity("New", address(2)));
    EXPECT_EQ(names(), QStringList({"New*"}));
}

// Windows' Credential Manager keeps at most about 2.5 KB a secret: the keyring holds only
// small secrets, and the list, however long, lives in the file.
TEST_F(Identities, AKeyringThatKeepsSmallSecretsOnlyHoldsAHundredIdentities)
{
    FlakySecureStore limited;
    limited.maxValueBytes = 2560;
    awaitTask(service.setPassword("a password"));
    ASSERT_TRUE(awaitTask(service.verifyPassword("a password")));
    for (int n = 0; n < 95; ++n)
        awaitTask(service.importIdentity(QStringLiteral("Imported %1").arg(n), address(n + 1)));
    for (int n = 0; n < 5; ++n)
        awaitTask(service.addIdentity(QStringLiteral("Generated %1").arg(n)));
    const QList<Identity> stored = list();
    ASSERT_EQ(stored.size(), 100);
    EXPECT_GT(file().size(), 2560 * 10);
    for (const Identity& i : stored.mid(95))
        EXPECT_TRUE(KeyCrypto::fromWif(awaitTask(service.privateKeyWif(i.id))));
}

TEST_F(Identities, FreshInstallationHasTheGateOpen)
{
    EXPECT_EQ(awaitTask(service.getAuthMethod()), "biometric");
    EXPECT_FALSE(awaitTask(service.isAuthenticationEnabled()));
    EXPECT_FALSE(awaitTask(service.hasPasswordSet()));
    EXPECT_EQ(awaitTask(service.checkPassword("anything")), IdentityService::PasswordCheck::NoPassword);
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
    awaitTask(service.setAuthenticationEnabled(true));

    const QByteArray before = file();
    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    EXPECT_EQ(failureOf(service.addIdentity("Sneaky")), "Authentication failed");
    EXPECT_EQ(failureOf(service.importIdentity("Sneaky", address(3))), "Authentication failed");
    EXPECT_EQ(failureOf(service.deleteIdentity(kept.id)), "Authentication failed");
    EXPECT_EQ(failureOf(service.exportIdentitiesAsJson()), "Authentication failed");
    EXPECT_THROW(awaitTask(service.privateKeyWif(kept.id)), IdentityLocked);
    EXPECT_EQ(awaitTask(service.getDefaultIdentity()), std::nullopt);
    EXPECT_EQ(file(), before) << "a refused operation changed the list";
    EXPECT_TRUE(log.contains("Using auth method: password"));
    EXPECT_TRUE(log.contains("Password authentication not implemented in this method"));

    EXPECT_EQ(awaitTask(service.checkPassword("S3cret pass")), IdentityService::PasswordCheck::Incorrect);
    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    EXPECT_TRUE(awaitTask(service.verifyPassword("s3cret pass")));
    EXPECT_EQ(list().size(), 1) << "the correct password opens the gate for this run";
    awaitTask(service.importIdentity("Now", address(3)));
    EXPECT_EQ(list().size(), 2);

    awaitTask(service.setAuthenticationEnabled(true)); // switching the gate closes the session
    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    awaitTask(service.setAuthMethod("biometric"));
    EXPECT_FALSE(awaitTask(service.authenticate()));
    EXPECT_TRUE(log.contains("Biometrics not supported on this platform, falling back to password"));
}

// Keys at rest: under a password no private key, in any form, is in the keyring or in any
// file of the profile; the password, changed or taken away, keeps every key.
TEST_F(Identities, UnderAPasswordNoKeyIsReadableAtRestAndEveryPathKeepsThem)
{
    const Identity generated = awaitTask(service.addIdentity("Generated"));
    const QString wif = awaitTask(service.privateKeyWif(generated.id));
    const QByteArray keyHex = KeyCrypto::fromWif(wif)->toHex();
    ASSERT_TRUE(awaitTask(service.setPassword("first password")));
    awaitTask(service.setAuthenticationEnabled(true));

    const auto atRest = [&] {
        QStringList texts;
        // Every file of the profile: the preferences, the identities and whatever lies beside.
        QDirIterator files(QFileInfo(prefs.fileName()).path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(f.readAll()));
        }
        EXPECT_GE(texts.size(), 2);
        // Every item of ours in the keyring, read by the keyring's own client.
        QProcess secretTool;
        secretTool.start("secret-tool", {"search", "--all", "--unlock", "server", SecureStore::instance().service()});
        EXPECT_TRUE(secretTool.waitForFinished(15000));
        texts.append(QString::fromUtf8(secretTool.readAllStandardOutput() + secretTool.readAllStandardError()));
        return texts.join(u'\n');
    };
    QString stored = atRest();
    EXPECT_TRUE(stored.contains("secret = mk1$argon2id$")) << "the keyring's items were not read: " << text(stored);
    EXPECT_FALSE(stored.contains(wif));
    EXPECT_FALSE(stored.contains(QString::fromLatin1(keyHex), Qt::CaseInsensitive));
    EXPECT_EQ(vault("identity_master_key"), std::nullopt) << "the master key lies unwrapped in the keyring";

    IdentityService another; // a new run: nothing in memory
    EXPECT_THROW(awaitTask(another.privateKeyWif(generated.id)), IdentityLocked);
    EXPECT_EQ(awaitTask(another.checkPassword("wrong")), IdentityService::PasswordCheck::Incorrect);
    EXPECT_THROW(awaitTask(another.privateKeyWif(generated.id)), IdentityLocked);
    ASSERT_TRUE(awaitTask(another.verifyPassword("first password")));
    EXPECT_EQ(awaitTask(another.privateKeyWif(generated.id)), wif);

    ASSERT_TRUE(awaitTask(another.setPassword("second password")));
    EXPECT_THROW(awaitTask(another.privateKeyWif(generated.id)), IdentityLocked) << "a new password locks the session";
    EXPECT_FALSE(awaitTask(another.verifyPassword("first password")));
    ASSERT_TRUE(awaitTask(another.verifyPassword("second password")));
    EXPECT_EQ(awaitTask(another.privateKeyWif(generated.id)), wif);
    stored = atRest();
    EXPECT_FALSE(stored.contains(wif));

    awaitTask(another.setAuthenticationEnabled(false)); // after the password was checked, as the screens do
    EXPECT_FALSE(awaitTask(another.hasPasswordSet())) << "turning the gate on again means setting a password";
    IdentityService third;
    EXPECT_EQ(awaitTask(third.privateKeyWif(generated.id)), wif);
}

TEST_F(Identities, AListAndHashOfEarlierVersionsAreReadThenSealed)
{
    keepInKeyring(Json::array({earlierRecord("1700000000000", "Old", QString(63, u'0') + "1", kAddress)}));
    const QString legacy = QString::fromLatin1(KeyCrypto::sha256("old pass").toHex());
    awaitTask(PlatformStorageService::_instance().write("identity_password_hash", legacy));
    prefs.setBool("identity_auth_enabled", true);

    EXPECT_EQ(failureOf(service.getIdentities()), "Authentication failed");
    EXPECT_FALSE(awaitTask(service.verifyPassword("old pas")));
    EXPECT_EQ(vault("identity_password_hash"), legacy) << "a wrong password upgraded the hash";
    ASSERT_TRUE(awaitTask(service.verifyPassword("old pass")));
    const QString upgraded = *vault("identity_password_hash");
    EXPECT_TRUE(upgraded.startsWith("mk1$argon2id$")) << text(upgraded);
    EXPECT_EQ(vault("identity_master_key"), std::nullopt);

    const QList<Identity> moved = list();
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(moved[0].privateKey->startsWith("enc1$"));
    EXPECT_FALSE(file().contains("0000000000000000000000000000000000000000000000000000000000000001"));
    EXPECT_EQ(vault("encrypted_identities"), std::nullopt);
    EXPECT_EQ(awaitTask(service.privateKeyWif("1700000000000")), kWifOfOne);

    IdentityService later;
    ASSERT_TRUE(awaitTask(later.verifyPassword("old pass")));
    EXPECT_EQ(awaitTask(later.privateKeyWif("1700000000000")), kWifOfOne);
}

TEST_F(Identities, AGateWithoutItsPasswordCanBeTurnedOffAndAKeyringThatFailsSaysSo)
{
    awaitTask(service.importIdentity("Kept", address(1)));
    prefs.setBool("identity_auth_enabled", true); // the keyring lost the password
    EXPECT_EQ(awaitTask(service.checkPassword("anything")), IdentityService::PasswordCheck::NoPassword);
    awaitTask(service.setAuthenticationEnabled(false));
    EXPECT_EQ(names(), QStringList({"Kept*"}));

    FlakySecureStore flaky;
    flaky.failures = 2;
    EXPECT_EQ(failureOf(service.checkPassword("anything")), SecureStore::unreachableMessage());
    EXPECT_FALSE(awaitTask(service.verifyPassword("anything")));
    EXPECT_FALSE(log.lines().filter("Error verifying password: Exception: " + SecureStore::unreachableMessage()).isEmpty());
    EXPECT_FALSE(log.lines().filter("Secure storage failed while reading identity_password_hash: The keyring is locked").isEmpty());
}

TEST_F(Identities, NoSecretReachesTheLog)
{
    const Identity generated = awaitTask(service.addIdentity("Secret"));
    const QString wif = awaitTask(service.privateKeyWif(generated.id));
    awaitTask(service.exportIdentitiesAsJson());
    awaitTask(service.setPassword("hunter2-password"));
    awaitTask(service.verifyPassword("hunter2-password"));
    awaitTask(service.verifyPassword("wrong-password"));
    awaitTask(service.setAuthenticationEnabled(true));
    awaitTask(service.getDefaultIdentity());
    const QByteArray key = *KeyCrypto::fromWif(wif);
    const QString stored = *vault("identity_password_hash");
    const QStringList secrets = {wif, QString::fromLatin1(key.toHex()), "hunter2-password", "wrong-password",
                                 stored.section('$', 4), stored.section('$', 6), generated.privateKey->section('$', 2)};
    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}
