#pragma once

#include "services/platform_storage_service.h"
#include "utils/miner_error.h"
#include "utils/secret_bytes.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// A private key was asked for while the password that seals it has not been entered in
// this run.
class IdentityLocked : public MinerError {
public:
    IdentityLocked() : MinerError(QStringLiteral("Enter your password to unlock your private keys")) {}
};

// The keyring answered that it holds no master key while the identity file holds private
// keys sealed under one: a new key would open none of them, so none is made.
class MasterKeyMissing : public MinerError {
public:
    MasterKeyMissing()
        : MinerError(QStringLiteral("Your keys are sealed with a master key the keyring does not hold: unlock the "
                                    "keyring and try again, or restore from a backup"))
    {
    }
};

// The master key that seals every identity's private key, and the gate's password
// that in turn seals the master key. In the system keyring:
//   "identity_master_key"    the master key itself ("key1$<Base64>") while no password is set;
//   "identity_password_hash" the master key wrapped under the password (KeyWrap), which is
//                            also the password's check. Older versions stored a hash of the
//                            password there; it still verifies, and gives way to the wrap.
// While a password is set the master key exists in the clear only in locked memory, from
// a correct password until the session is locked (gate switched, password changed, exit).
// A master key is made only when the keyring answered that it holds none and the identity
// file holds no sealed key at all (MasterKeyMissing otherwise); a keyring that could not
// answer fails the operation. Callers serialise the operations (the identity service's lock).
class IdentityVault {
public:
    enum class Check { Correct, Incorrect, NoPassword };
    // Whether a password wraps the master key; when none does, whether one can be set (the
    // keyring holds the key unwrapped, or nothing is sealed yet) or the keys are sealed
    // under a key the keyring does not hold.
    enum class PasswordState { Set, NotSet, KeyMissing };
    // Whether the identity file holds any sealed private key (a file that cannot be parsed
    // counts as holding some); its failures pass on.
    using SealedKeysProbe = std::function<QCoro::Task<bool>()>;

    IdentityVault(PlatformStorageService& storage, SealedKeysProbe holdsSealedKeys);

    // Keyring failures are MinerErrors that say so (SecureStore::unreachableMessage()).
    QCoro::Task<bool> hasPassword();
    QCoro::Task<PasswordState> passwordState();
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
    SealedKeysProbe _holdsSealedKeys;
    std::shared_ptr<const SecretBytes> _key;
    bool _unlocked = false;
};
