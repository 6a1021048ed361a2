#include "services/identity_vault.h"

#include "platform/secure_store.h"
#include "utils/key_wrap.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/password_hash.h"
#include "utils/secret_box.h"

namespace {

const QString kPasswordKey = QStringLiteral("identity_password_hash");
const QString kMasterKey = QStringLiteral("identity_master_key");
const QString kPlainPrefix = QStringLiteral("key1$");

std::shared_ptr<const SecretBytes> shared(SecretBytes key)
{
    return std::make_shared<const SecretBytes>(std::move(key));
}

std::shared_ptr<const SecretBytes> parsePlain(const QString& stored)
{
    QByteArray bytes = QByteArray::fromBase64(stored.mid(kPlainPrefix.size()).toLatin1());
    if (!stored.startsWith(kPlainPrefix) || std::size_t(bytes.size()) != SecretBox::kKeyBytes)
        throw MinerError(QStringLiteral("The identity key in the system keyring is not in a form this version can read"));
    auto key = shared(SecretBytes::fromBytes(bytes));
    wipe(bytes);
    return key;
}

QString plainText(const SecretBytes& key)
{
    QByteArray bytes = key.toByteArray();
    QByteArray base64 = bytes.toBase64();
    const QString text = kPlainPrefix + QString::fromLatin1(base64);
    wipe(bytes);
    wipe(base64);
    return text;
}

} // namespace

IdentityVault::IdentityVault(PlatformStorageService& storage, SealedKeysProbe holdsSealedKeys)
    : _storage(storage), _holdsSealedKeys(std::move(holdsSealedKeys))
{
}

void IdentityVault::lock()
{
    _key.reset(); // the last holder's release wipes it
    _unlocked = false;
}

QCoro::Task<std::optional<QString>> IdentityVault::_readHash()
{
    co_return co_await _storage.readChecked(kPasswordKey);
}

QCoro::Task<bool> IdentityVault::hasPassword()
{
    const std::optional<QString> stored = co_await _readHash();
    co_return stored.has_value();
}

QCoro::Task<IdentityVault::PasswordState> IdentityVault::passwordState()
{
    const std::optional<QString> stored = co_await _readHash();
    if (stored)
        co_return PasswordState::Set;
    const std::optional<QString> plain = co_await _storage.readChecked(kMasterKey);
    if (plain)
        co_return PasswordState::NotSet;
    const bool sealed = co_await _holdsSealedKeys();
    co_return sealed ? PasswordState::KeyMissing : PasswordState::NotSet;
}

QCoro::Task<IdentityVault::Check> IdentityVault::check(QString password)
{
    const std::optional<QString> stored = co_await _readHash();
    if (!stored)
        co_return Check::NoPassword;
    if (!KeyWrap::isWrapped(*stored))
        co_return co_await _checkLegacy(password, *stored);
    const QString wrapped = *stored;
    auto opening = runOffThread<std::shared_ptr<const SecretBytes>>([wrapped, password] {
        std::optional<SecretBytes> key = KeyWrap::unwrap(wrapped, password);
        return key ? shared(std::move(*key)) : nullptr;
    });
    std::shared_ptr<const SecretBytes> key = co_await std::move(opening);
    if (!key)
        co_return Check::Incorrect;
    _key = std::move(key);
    _unlocked = true;
    try {
        co_await _removePlainKey(); // one that a password change cut short may have left
    } catch (const std::exception& e) {
        logLine(QStringLiteral("The unwrapped identity key could not be removed from the system keyring: %1")
                    .arg(errorText(e)));
    }
    co_return Check::Correct;
}

// A hash of an older version: the password is checked against it, and once known it
// wraps the master key in its place.
QCoro::Task<IdentityVault::Check> IdentityVault::_checkLegacy(QString password, QString stored)
{
    auto checking = runOffThread<bool>([password, stored] { return PasswordHash::verify(password, stored); });
    const bool correct = co_await std::move(checking);
    if (!correct)
        co_return Check::Incorrect;
    std::shared_ptr<const SecretBytes> key = co_await _plainOrNewKey();
    co_await _storeWrapped(key, password);
    logLine(QStringLiteral("Password hash upgraded: the identity key is now sealed under the password"));
    _key = std::move(key);
    _unlocked = true;
    co_return Check::Correct;
}

QCoro::Task<void> IdentityVault::setPassword(QString password)
{
    std::shared_ptr<const SecretBytes> key = _key;
    if (!key) {
        const std::optional<QString> stored = co_await _readHash();
        if (stored && KeyWrap::isWrapped(*stored))
            throw IdentityLocked();
        key = co_await _plainOrNewKey();
    }
    co_await _storeWrapped(key, password);
    lock(); // a new password opens the gate anew
}

QCoro::Task<void> IdentityVault::removePassword()
{
    const std::optional<QString> stored = co_await _readHash();
    if (!stored)
        co_return;
    if (KeyWrap::isWrapped(*stored)) {
        if (!_key)
            throw IdentityLocked();
        co_await SecureStore::instance().write(kMasterKey, plainText(*_key));
    }
    co_await _storage.remove(kPasswordKey); // an older version's copy in the preferences too
    lock();
}

QCoro::Task<std::shared_ptr<const SecretBytes>> IdentityVault::masterKey()
{
    if (_key)
        co_return std::shared_ptr<const SecretBytes>(_key); // a copy: co_return would move the member
    const std::optional<QString> stored = co_await _readHash();
    if (stored && KeyWrap::isWrapped(*stored))
        throw IdentityLocked();
    _key = co_await _plainOrNewKey();
    co_return std::shared_ptr<const SecretBytes>(_key);
}

// The master key as the keyring holds it while no password wraps it; made (and stored,
// and read back) when there is none yet and nothing is sealed under one.
QCoro::Task<std::shared_ptr<const SecretBytes>> IdentityVault::_plainOrNewKey()
{
    const std::optional<QString> stored = co_await _storage.readChecked(kMasterKey);
    if (stored)
        co_return parsePlain(*stored);
    const bool sealed = co_await _holdsSealedKeys();
    if (sealed) {
        logLine(QStringLiteral("The system keyring holds no identity key, but the identities file holds keys "
                               "sealed under one: no new key is made"));
        throw MasterKeyMissing();
    }
    auto made = shared(SecretBytes::random(SecretBox::kKeyBytes));
    const QString text = plainText(*made);
    co_await SecureStore::instance().write(kMasterKey, text);
    const std::optional<QString> back = co_await _storage.readChecked(kMasterKey);
    if (back != text)
        throw MinerError(QStringLiteral("The new identity key could not be stored in the system keyring"));
    logLine(QStringLiteral("A new identity key was made and stored in the system keyring"));
    co_return made;
}

QCoro::Task<void> IdentityVault::_storeWrapped(std::shared_ptr<const SecretBytes> key, QString password)
{
    auto wrapping = runOffThread<QString>([key, password] { return KeyWrap::wrap(*key, password); });
    const QString wrapped = co_await std::move(wrapping);
    co_await _storage.write(kPasswordKey, wrapped);
    const std::optional<QString> back = co_await _readHash();
    if (back != wrapped)
        throw MinerError(QStringLiteral("The password could not be stored in the system keyring"));
    co_await _removePlainKey();
}

QCoro::Task<void> IdentityVault::_removePlainKey()
{
    co_await SecureStore::instance().remove(kMasterKey);
}
