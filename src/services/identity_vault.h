#pragma once

#include "services/platform_storage_service.h"
#include "utils/miner_error.h"
#include "utils/secret_bytes.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// A private key was asked for while the password that seals it has not been entered in
// this run.
class IdentityLocked : public MinerError {
public:
    IdentityLocked() : MinerError(QStringLiteral("Enter your password to unlock your private keys")) {}
};

// The master key that seals every identity's private key, and the gate's password
// that in turn seals the master key. In the system keyring:
//   "identity_master_key"    the master key itself ("key1$<Base64>") while no password is set;
//   "identity_password_hash" the master key wrapped under the password (KeyWrap), which is
//                            also the password's check. Older versions stored a hash of the
//                            password there; it still verifies, and gives way to the wrap.
// While a password is set the master key exists in the clear only in locked memory, from
// a correct password until the session is locked (gate switched, password changed, exit).
// Callers serialise the operations (the identity service's lock).
class IdentityVault {
public:
    enum class Check { Correct, Incorrect, NoPassword };

    explicit IdentityVault(PlatformStorageService& storage);

    // Keyring failures are MinerErrors that say so (SecureStore::unreachableMessage()).
    QCoro::Task<bool> hasPassword();
    QCoro::Task<Check> check(QString password);
    // Wraps the master key under the password (making the key when there is none yet),
    // then locks the session. A wrapped key needs the session unlocked first.
    QCoro::Task<void> setPassword(QString password);
    // Stores the master key unwrapped again and forgets the password; needs the session
    // unlocked when a wrapped key is stored. Locks the session.
    QCoro::Task<void> removePassword();
    // The key to seal and open private keys with; IdentityLocked while a password seals it
    // and this run has not been given it.
    QCoro::Task<std::shared_ptr<const SecretBytes>> masterKey();

    bool isUnlocked() const { return _unlocked; }
    // Wipes the key from memory.
    void lock();

private:
    QCoro::Task<std::optional<QString>> _readHash();
    QCoro::Task<std::shared_ptr<const SecretBytes>> _plainOrNewKey();
    QCoro::Task<Check> _checkLegacy(QString password, QString stored);
    QCoro::Task<void> _storeWrapped(std::shared_ptr<const SecretBytes> key, QString password);
    QCoro::Task<void> _removePlainKey();

    PlatformStorageService& _storage;
    std::shared_ptr<const SecretBytes> _key;
    bool _unlocked = false;
};
