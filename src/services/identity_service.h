#pragma once

#include "models/identity.h"
#include "services/platform_storage_service.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The user's identities, their default, and the password gate in front of them. The
// list is kept whole in the secure store ("encrypted_identities") and read afresh by
// every operation; the only state held is whether this run has been unlocked by the
// password, and a notice for the user.
//
// Failures carry the messages the screens show ("Authentication failed", "Invalid
// address format", "Identity not found", …) and are logged with the operation's line.
class IdentityService {
public:
    static IdentityService& _instance();
    explicit IdentityService(PlatformStorageService& storage = PlatformStorageService::_instance());

    // --- the store
    QCoro::Task<QList<Identity>> getIdentities();
    QCoro::Task<QList<Identity>> _getIdentitiesFromStorage();
    QCoro::Task<QList<Identity>> getIdentitiesAfterPasswordVerification();
    QCoro::Task<void> saveIdentities(QList<Identity> identities);
    QCoro::Task<Identity> addIdentity(QString name);
    QCoro::Task<Identity> importIdentity(QString name, QString address);
    static bool _isValidAddress(const QString& address);
    QCoro::Task<void> deleteIdentity(QString id);
    QCoro::Task<void> updateIdentityName(QString id, QString name);
    QCoro::Task<void> setDefaultIdentity(QString id);
    QCoro::Task<std::optional<Identity>> getDefaultIdentity();
    QCoro::Task<QList<Identity>> importIdentitiesFromJson(QString json);
    QCoro::Task<QString> exportIdentitiesAsJson();

    // The steps of reading that need no store, failing with the operations' messages:
    // the stored list's text, the "identities" array of an import document, and which
    // of its entries are new.
    static QList<Identity> _parseStoredList(const QString& text);
    static nlohmann::ordered_json _importEntries(const QString& json);
    static QList<Identity> _newFromDocument(const nlohmann::ordered_json& entries, const QList<Identity>& existing);

    // Set when a stored list that could not be read was kept aside before being
    // written over; handed out once, for the screen to tell the user.
    std::optional<QString> takeStorageNotice();

    // --- the gate
    QCoro::Task<bool> verifyPassword(QString password);
    QCoro::Task<bool> setPassword(QString password);
    QCoro::Task<bool> hasPasswordSet();
    QCoro::Task<QString> getAuthMethod();
    QCoro::Task<void> setAuthMethod(QString method);
    QCoro::Task<bool> isAuthenticationEnabled();
    QCoro::Task<void> setAuthenticationEnabled(bool enabled);
    QCoro::Task<bool> authenticate();
    QCoro::Task<bool> _passwordAuthentication();
    QCoro::Task<bool> isBiometricAvailable();
    QCoro::Task<bool> testBiometricAuth();
    // Whether a correct password opened the gate in this run.
    bool isUnlocked() const { return _unlocked; }

private:
    QCoro::Task<void> _keepUnreadableList();
    QCoro::Task<Identity> _addNew(Identity identity);
    static QString _uniqueId(QString id, const QSet<QString>& taken);

    PlatformStorageService& _storage;
    bool _unlocked = false;
    std::optional<QString> _notice;
};
