// The identities' private keys and the master key that seals them: never made anew over
// keys sealed under another, and a key that does not open told for what it is.
#include "platform/identity_file.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/file_bytes.h"
#include "support/fresh_identities.h"
#include "utils/miner_error.h"
#include "utils/secret_box.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

using Json = nlohmann::ordered_json;

const QString kMasterKey = QStringLiteral("identity_master_key");
const std::string kDamaged = "This identity's sealed key is damaged";
const std::string kAnotherKey = "The private key could not be opened: it was sealed with another key than the one in "
                                "the system keyring";

// A sealed value as versions before the key check made it: a random nonce throughout.
QString sealedByAnEarlierVersion(const QString& storedKey, const QString& plain, const QString& context)
{
    const QByteArray key = QByteArray::fromBase64(storedKey.section('$', 1).toLatin1());
    const QByteArray message = plain.toUtf8();
    const QByteArray associated = context.toUtf8();
    QByteArray nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), std::size_t(nonce.size()));
    QByteArray box(message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(box.data()), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
        std::size_t(message.size()), reinterpret_cast<const unsigned char*>(associated.data()),
        std::size_t(associated.size()), nullptr, reinterpret_cast<const unsigned char*>(nonce.data()),
        reinterpret_cast<const unsigned char*>(key.data()));
    return "enc1$" + QString::fromLatin1(nonce.toBase64()) + '$' + QString::fromLatin1(box.toBase64());
}

// The list with the first record's sealed text altered in its first byte.
QByteArray withFirstKeyDamaged(const QByteArray& list)
{
    Json records = Json::parse(list.toStdString());
    QStringList parts = QString::fromStdString(records[0]["privateKey"].get<std::string>()).split('$');
    QByteArray box = QByteArray::fromBase64(parts[2].toLatin1());
    box[0] = char(box[0] ^ 0x01);
    parts[2] = QString::fromLatin1(box.toBase64());
    records[0]["privateKey"] = parts.join('$').toStdString();
    return QByteArray::fromStdString(records.dump());
}

class IdentityKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetStoredIdentities();
        for (const char* name : {"First", "Second"}) {
            const Identity made = awaitTask(service.addIdentity(name));
            ids.append(made.id);
            wifs.append(awaitTask(service.privateKeyWif(made.id)));
        }
        masterKey = *awaitTask(SecureStore::instance().read(kMasterKey));
    }

    QByteArray file() const { return readFileBytes(IdentityFile::defaultPath()); }
    std::optional<QString> inKeyring(const QString& key) { return awaitTask(SecureStore::instance().read(key)); }

    IdentityService service;
    QStringList ids, wifs;
    QString masterKey;
};

} // namespace

// The keyring answered that it holds no master key, but the file holds keys sealed under
// one (a keyring that lost it, another keyring): nothing is made anew, nothing written.
TEST_F(IdentityKeys, AMasterKeyTheKeyringDoesNotHoldIsNeverMadeAnewOverSealedKeys)
{
    awaitTask(SecureStore::instance().remove(kMasterKey));
    const QByteArray before = file();
    IdentityService later; // a new run: nothing held in memory
    const std::string missing = MasterKeyMissing().message().toStdString();
    EXPECT_EQ(failureOf(later.addIdentity("New")), missing);
    EXPECT_EQ(failureOf(later.privateKeyWif(ids[0])), missing);
    EXPECT_FALSE(awaitTask(later.setPassword("a new password")));
    EXPECT_EQ(awaitTask(later.passwordState()), IdentityService::PasswordState::KeyMissing);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(inKeyring(kMasterKey), std::nullopt) << "a new master key was made";
    EXPECT_EQ(inKeyring("identity_password_hash"), std::nullopt);

    awaitTask(SecureStore::instance().write(kMasterKey, masterKey)); // the keyring holds it again
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(awaitTask(later.privateKeyWif(ids[i])), wifs[i]);
    EXPECT_EQ(awaitTask(later.passwordState()), IdentityService::PasswordState::NotSet);
}

TEST_F(IdentityKeys, ADamagedSealedKeyIsToldFromOneSealedUnderAnotherKey)
{
    const QByteArray intact = file();
    Json records = Json::parse(intact.toStdString());
    for (int i = 0; i < ids.size(); ++i)
        records[i]["privateKey"] = sealedByAnEarlierVersion(masterKey, wifs[i], QString::fromStdString(records[i]["address"])).toStdString();
    const QByteArray earlier = QByteArray::fromStdString(records.dump());
    const QString otherKey = "key1$" + QString::fromLatin1(SecretBytes::random(SecretBox::kKeyBytes).toByteArray().toBase64());
    const struct {
        const char* what;
        QByteArray list;
        QString keyInKeyring;
        std::string told;
    } cases[] = {
        {"damaged", withFirstKeyDamaged(intact), masterKey, kDamaged},
        {"damaged, sealed by an earlier version", withFirstKeyDamaged(earlier), masterKey, kDamaged},
        {"another key", intact, otherKey, kAnotherKey},
        {"another key, sealed by an earlier version", earlier, otherKey, kAnotherKey},
        {"sealed by an earlier version", earlier, masterKey, "<no failure>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFileBytes(IdentityFile::defaultPath(), c.list));
        awaitTask(SecureStore::instance().write(kMasterKey, c.keyInKeyring));
        IdentityService later;
        EXPECT_EQ(failureOf(later.privateKeyWif(ids[0])), c.told);
    }
}
