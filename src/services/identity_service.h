#pragma once

#include "models/identity.h"
#include "models/profile_figures.h"
#include "platform/identity_file.h"
#include "services/identity_vault.h"
#include "services/platform_storage_service.h"
#include "utils/async_mutex.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The stored identities could not be read. Nothing is written over them: the user can
// try again, or, when the file cannot be read or does not parse, set it aside and go on.
class IdentitiesUnreadable : public MinerError {
public:
    IdentitiesUnreadable(const QString& message, bool canSetAside) : MinerError(message), canSetAside(canSetAside) {}
    bool canSetAside;
};

// The user's identities, their default, and the password gate in front of them.
//
// The list lives in a file beside the preferences (IdentityFile), every private key in it
// sealed under the master key that IdentityVault keeps in the system keyring. This service
// is the only place that reads, changes and writes it: every change is a read-modify-write
// of a fresh read, one at a time (an AsyncMutex), and a read that fails fails the change
// and writes nothing. A list that earlier versions kept in the keyring
// ("encrypted_identities") moves into the file at the first read, its keys sealed; the
// keyring's copy goes once the file is written and reads back the same.
//
// Failures carry the messages the screens show ("Authentication failed", "Invalid
// address format", "Identity not found", …) and are logged with the operation's line.
class IdentityService {
public:
    static IdentityService& _instance();
    // The file's bound is the app's own (IdentityList::kMaxBytes) unless a test gives one.
    explicit IdentityService(PlatformStorageService& storage = PlatformStorageService::_instance(),
                             const QString& filePath = IdentityFile::defaultPath(),
                             qint64 maxFileBytes = IdentityList::kMaxBytes);

    // --- the store
    QCoro::Task<QList<Identity>> getIdentities();
    QCoro::Task<QList<Identity>> getIdentitiesAfterPasswordVerification();
    // Whether any identity is stored, asked past the gate: the create dialog must know
    // whether to offer unlocking them rather than mining to an address nobody owns.
    QCoro::Task<bool> hasIdentities();
    // Replaces the whole list (its private keys sealed on the way); screens hand changes
    // to the operations below instead.
    QCoro::Task<void> saveIdentities(QList<Identity> identities);
    QCoro::Task<Identity> addIdentity(QString name);
    QCoro::Task<Identity> importIdentity(QString name, QString address);
    QCoro::Task<void> deleteIdentity(QString id);
    QCoro::Task<void> updateIdentityName(QString id, QString name);
    QCoro::Task<void> setDefaultIdentity(QString id);
    QCoro::Task<std::optional<Identity>> getDefaultIdentity();
    QCoro::Task<QList<Identity>> importIdentitiesFromJson(QString json);
    QCoro::Task<QString> exportIdentitiesAsJson();
    // Fetched profile figures, by identity id, merged into a fresh read; ids no longer
    // stored are passed over. Answers the list as stored.
    QCoro::Task<QList<Identity>> applyProfiles(QHash<QString, ProfileUpdate> updates);
    // The private key in Wallet Import Format, opened with the master key: IdentityLocked
    // until the password has been entered in this run, when one is set.
    QCoro::Task<QString> privateKeyWif(QString id);
    // An unreadable stored list is kept whole under a backup name and the readable
    // identities of it go on as the list (none of a file that could not be read at all).
    // Answers the sentence that tells the user where.
    QCoro::Task<QString> setAsideUnreadable();

    // At start: a list that an earlier version kept in the keyring moves into the file now,
    // not when the user first opens the identities. A failure is logged; the move is tried
    // again at the next read.
    QCoro::Task<void> moveFromKeyring();

    // What a typed or imported profile ID stands for: trimmed, one leading "0x" removed,
    // lower case, 40 hex digits; or a compressed public key (66 hex digits, 02 or 03
    // first), taken as the profile ID it hashes to. Fails with "Invalid address format".
    struct ProfileIdInput {
        QString profileId;
        bool fromPublicKey = false;
    };
    static ProfileIdInput normalizeProfileId(const QString& text);
    static bool _isValidAddress(const QString& address);

    // The steps of a JSON import that need no store, failing with the operation's
    // messages: the document's "identities" array, and which of its entries are new.
    static nlohmann::ordered_json _importEntries(const QString& json);
    static QList<Identity> _newFromDocument(const nlohmann::ordered_json& entries, const QList<Identity>& existing);

    // --- the gate
    enum class PasswordCheck { Correct, Incorrect, NoPassword };
    // Keyring failures pass to the caller, saying so.
    QCoro::Task<PasswordCheck> checkPassword(QString password);
    QCoro::Task<bool> verifyPassword(QString password);
    QCoro::Task<bool> setPassword(QString password);
    QCoro::Task<bool> hasPasswordSet();
    // Whether a password seals the keys; when none does, whether a new one may be set or the
    // keys are sealed under a master key the keyring does not hold. Keyring failures pass on.
    using PasswordState = IdentityVault::PasswordState;
    QCoro::Task<PasswordState> passwordState();
    QCoro::Task<QString> getAuthMethod();
    QCoro::Task<void> setAuthMethod(QString method);
    QCoro::Task<bool> isAuthenticationEnabled();
    // Switching the gate on locks the session; switching it off (after the password was
    // checked) unwraps the master key and forgets the password.
    QCoro::Task<void> setAuthenticationEnabled(bool enabled);
    QCoro::Task<bool> authenticate();
    QCoro::Task<bool> _passwordAuthentication();
    QCoro::Task<bool> isBiometricAvailable();
    QCoro::Task<bool> testBiometricAuth();
    // Whether a correct password opened the gate in this run.
    bool isUnlocked() const { return _vault.isUnlocked(); }
    // Ends the unlocked session: the master key is wiped from memory.
    void lock() { _vault.lock(); }

private:
    // Changes the list in place; answers whether there is anything to write.
    using Change = std::function<bool(QList<Identity>&)>;

    QCoro::Task<void> _requireAccess();
    QCoro::Task<QList<Identity>> _read();
    QCoro::Task<QList<Identity>> _readFromKeyring();
    // Answers the list as stored (private keys sealed).
    QCoro::Task<QList<Identity>> _write(QList<Identity> identities);
    QCoro::Task<QList<Identity>> _sealed(QList<Identity> identities);
    // Whether the file holds a sealed private key; one that does not parse counts as holding
    // some, and one that cannot be read fails.
    QCoro::Task<bool> _fileHoldsSealedKeys();
    // Why a sealed key did not open with the key at hand, as the user is told.
    static QString _whyNotOpened(const SecretBytes& key, const Identity& identity, const QList<Identity>& list);
    QCoro::Task<QList<Identity>> _changeList(Change change);
    QCoro::Task<Identity> _addNew(Identity identity);
    static QString _uniqueId(QString id, const QSet<QString>& taken);
    // "Already in your identities: {name}" when the profile ID is stored (in any form).
    static void _refuseDuplicate(const QList<Identity>& identities, const QString& address);

    PlatformStorageService& _storage;
    IdentityFile _file;
    IdentityVault _vault;
    AsyncMutex _lock;
};
