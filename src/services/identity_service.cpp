#include "services/identity_service.h"

#include "platform/preferences_store.h"
#include "services/platform_auth_service.h"
#include "utils/json_bounds.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/off_thread.h"
#include "utils/password_hash.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

const QString kIdentitiesKey = QStringLiteral("encrypted_identities");
const QString kDefaultKey = QStringLiteral("default_identity_id");
const QString kPasswordKey = QStringLiteral("identity_password_hash");
const QString kMethodKey = QStringLiteral("identity_auth_method");
const QString kEnabledKey = QStringLiteral("identity_auth_enabled");

QString encodeList(const QList<Identity>& identities)
{
    Json array = Json::array();
    for (const Identity& identity : identities)
        array.push_back(identity.toMap());
    return QString::fromStdString(array.dump());
}

QSet<QString> idsOf(const QList<Identity>& identities)
{
    QSet<QString> ids;
    for (const Identity& identity : identities)
        ids.insert(identity.id);
    return ids;
}

QString withoutPrefix(const QString& address)
{
    return address.startsWith(QLatin1String("0x")) ? address.mid(2) : address;
}

} // namespace

IdentityService& IdentityService::_instance()
{
    static IdentityService service;
    return service;
}

IdentityService::IdentityService(PlatformStorageService& storage) : _storage(storage) {}

QList<Identity> IdentityService::_parseStoredList(const QString& text)
{
    const Json array = JsonBounds::parse(text.toUtf8());
    if (!array.is_array())
        throw MinerError(QStringLiteral("Stored identities are not a JSON array"));
    QList<Identity> identities;
    for (const Json& element : array)
        identities.append(Identity::fromMap(element));
    return identities;
}

nlohmann::ordered_json IdentityService::_importEntries(const QString& json)
{
    Json document = JsonBounds::parse(json.toUtf8());
    if (!document.is_object())
        throw MinerError(QStringLiteral("Invalid JSON format: expected an object"));
    const auto entries = document.find("identities");
    if (entries == document.end() || !entries->is_array())
        throw MinerError(QStringLiteral("Invalid JSON format: missing or invalid identities list"));
    return std::move(*entries);
}

// ---- reading -------------------------------------------------------------------------

// Every operation below follows one shape: the work, and on failure its log line
// before the failure goes on. (One co_await per statement: GCC 12 mishandles
// temporaries of several in one expression.)
QCoro::Task<QList<Identity>> IdentityService::getIdentities()
{
    try {
        const bool enabled = co_await isAuthenticationEnabled();
        if (enabled) {
            const bool granted = co_await authenticate();
            if (!granted)
                throw MinerError(QStringLiteral("Authentication failed"));
        }
        co_return co_await _getIdentitiesFromStorage();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error getting identities: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<QList<Identity>> IdentityService::_getIdentitiesFromStorage()
{
    try {
        const std::optional<QString> text = co_await _storage.read(kIdentitiesKey);
        if (!text || text->isEmpty())
            co_return QList<Identity>{};
        co_return _parseStoredList(*text);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading identities from storage: %1").arg(errorText(e)));
    }
    co_return QList<Identity>{};
}

QCoro::Task<QList<Identity>> IdentityService::getIdentitiesAfterPasswordVerification()
{
    co_return co_await _getIdentitiesFromStorage(); // never fails: an unreadable list reads empty
}

// ---- writing ---------------------------------------------------------------------------

// A stored list this version cannot read is not written over unseen: it is kept
// under a key of its own first. A store that cannot even be read stops the write.
QCoro::Task<void> IdentityService::_keepUnreadableList()
{
    const std::optional<QString> current = co_await _storage.read(kIdentitiesKey);
    if (!current || current->isEmpty())
        co_return;
    try {
        _parseStoredList(*current);
        co_return;
    } catch (const std::exception&) {
    }
    const QString backupKey = QStringLiteral("%1_backup_%2").arg(kIdentitiesKey).arg(QDateTime::currentMSecsSinceEpoch());
    co_await _storage.write(backupKey, *current);
    logLine(QStringLiteral("Unreadable stored identities kept under %1").arg(backupKey));
    _notice = QStringLiteral("The stored identities could not be read. They were kept in the secure store under \"%1\" "
                             "before the list was saved again.")
                  .arg(backupKey);
}

QCoro::Task<void> IdentityService::saveIdentities(QList<Identity> identities)
{
    try {
        co_await _keepUnreadableList();
        co_await _storage.write(kIdentitiesKey, encodeList(identities));
        if (identities.isEmpty())
            co_return;
        const auto chosen = std::find_if(identities.cbegin(), identities.cend(), [](const Identity& i) { return i.isDefault; });
        PreferencesStore& prefs = PreferencesStore::instance();
        prefs.setString(kDefaultKey, chosen != identities.cend() ? chosen->id : identities.first().id);
        co_await prefs.flushed();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving identities: %1").arg(errorText(e)));
        throw;
    }
}

std::optional<QString> IdentityService::takeStorageNotice()
{
    return std::exchange(_notice, std::nullopt);
}

QString IdentityService::_uniqueId(QString id, const QSet<QString>& taken)
{
    // Ids are milliseconds: one made in a millisecond already used takes the next free one.
    while (taken.contains(id))
        id = QString::number(id.toLongLong() + 1);
    return id;
}

QCoro::Task<Identity> IdentityService::_addNew(Identity identity)
{
    QList<Identity> list = co_await getIdentities();
    identity.id = _uniqueId(identity.id, idsOf(list));
    if (list.isEmpty())
        identity.isDefault = true;
    list.append(identity);
    co_await saveIdentities(list);
    const Identity added = identity;
    co_return added;
}

QCoro::Task<Identity> IdentityService::addIdentity(QString name)
{
    try {
        const Identity identity = co_await Identity::generate(name);
        // Named at each step: GCC 12 destroys aggregates that live only inside a
        // co_await expression twice (the argument copy and the result).
        auto adding = _addNew(identity);
        const Identity added = co_await std::move(adding);
        co_return added;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error adding identity: %1").arg(errorText(e)));
        throw;
    }
}

bool IdentityService::_isValidAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32,70}$"));
    return pattern.match(withoutPrefix(address)).hasMatch();
}

QCoro::Task<Identity> IdentityService::importIdentity(QString name, QString address)
{
    try {
        if (!_isValidAddress(address))
            throw MinerError(QStringLiteral("Invalid address format"));
        const Identity identity = Identity::importFromAddress(name, address);
        auto adding = _addNew(identity);
        const Identity added = co_await std::move(adding);
        co_return added;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error importing identity: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<void> IdentityService::deleteIdentity(QString id)
{
    try {
        QList<Identity> list = co_await getIdentities();
        const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Identity& i) { return i.id == id; });
        if (found == list.cend())
            throw MinerError(QStringLiteral("Identity not found"));
        const bool wasDefault = found->isDefault;
        list.removeIf([&](const Identity& i) { return i.id == id; });
        if (wasDefault && !list.isEmpty())
            list.first().isDefault = true;
        co_await saveIdentities(list);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error deleting identity: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<void> IdentityService::updateIdentityName(QString id, QString name)
{
    try {
        QList<Identity> list = co_await getIdentities();
        for (Identity& identity : list) {
            if (identity.id == id)
                identity = identity.copyWith({.name = name});
        }
        co_await saveIdentities(list);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error updating identity name: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<void> IdentityService::setDefaultIdentity(QString id)
{
    try {
        QList<Identity> list = co_await getIdentities();
        for (Identity& identity : list)
            identity = identity.copyWith({.isDefault = identity.id == id});
        co_await saveIdentities(list);
        PreferencesStore& prefs = PreferencesStore::instance();
        prefs.setString(kDefaultKey, id);
        co_await prefs.flushed();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error setting default identity: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<std::optional<Identity>> IdentityService::getDefaultIdentity()
{
    try {
        const std::optional<QString> storedId = PreferencesStore::instance().getString(kDefaultKey);
        const QList<Identity> list = co_await getIdentities();
        if (list.isEmpty())
            co_return std::nullopt;
        const auto matches = [&](const Identity& i) { return storedId ? i.id == *storedId : i.isDefault; };
        const auto found = std::find_if(list.cbegin(), list.cend(), matches);
        const Identity chosen = found != list.cend() ? *found : list.first();
        co_return chosen;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error getting default identity: %1").arg(errorText(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Identity>> IdentityService::importIdentitiesFromJson(QString json)
{
    try {
        const Json entries = _importEntries(json);
        const QList<Identity> existing = co_await getIdentities();
        const QList<Identity> added = _newFromDocument(entries, existing);
        if (!added.isEmpty()) {
            const QList<Identity> all = existing + added;
            co_await saveIdentities(all);
        }
        co_return added;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error importing identities: %1").arg(errorText(e)));
        throw;
    }
}

// The document's identities that are not stored yet, each once, with ids of their own.
QList<Identity> IdentityService::_newFromDocument(const nlohmann::ordered_json& entries, const QList<Identity>& existing)
{
    QSet<QString> addresses;
    for (const Identity& identity : existing)
        addresses.insert(identity.address);
    QSet<QString> ids = idsOf(existing);
    QList<Identity> added;
    for (const Json& element : entries) {
        if (!element.is_object() || !element.contains("name") || !element.contains("address")) {
            logLine(QStringLiteral("Skipping invalid identity data: %1").arg(QString::fromStdString(element.dump())));
            continue;
        }
        if (!element["name"].is_string() || !element["address"].is_string())
            throw MinerError(QStringLiteral("Invalid JSON format: name and address must be texts"));
        const QString name = QString::fromStdString(element["name"].get<std::string>());
        const QString address = QString::fromStdString(element["address"].get<std::string>());
        if (!_isValidAddress(address)) {
            logLine(QStringLiteral("Skipping identity with invalid address: %1").arg(address));
            continue;
        }
        if (addresses.contains(address)) {
            logLine(QStringLiteral("Skipping duplicate identity with address: %1").arg(address));
            continue;
        }
        Identity identity = Identity::importFromAddress(name, address);
        identity.id = _uniqueId(identity.id, ids);
        ids.insert(identity.id);
        addresses.insert(address);
        added.append(identity);
    }
    return added;
}

QCoro::Task<QString> IdentityService::exportIdentitiesAsJson()
{
    try {
        const QList<Identity> list = co_await getIdentities();
        Json identities = Json::array();
        for (const Identity& identity : list) {
            Json entry = Json::object();
            entry["name"] = identity.name.toStdString();
            entry["address"] = identity.address.toStdString();
            entry["isDefault"] = identity.isDefault;
            entry["isImported"] = true; // keys never leave: whoever imports it has the ID only
            identities.push_back(entry);
        }
        Json document = Json::object();
        document["identities"] = identities;
        document["exportDate"] = LocalDateTime::now().toIsoText().toStdString();
        document["version"] = "1.0";
        co_return QString::fromStdString(document.dump());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error exporting identities: %1").arg(errorText(e)));
        throw;
    }
}

// ---- the gate ---------------------------------------------------------------------------

QCoro::Task<bool> IdentityService::verifyPassword(QString password)
{
    try {
        const std::optional<QString> stored = co_await _storage.read(kPasswordKey);
        if (!stored)
            co_return false;
        const QString hash = *stored;
        // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
        auto checking = runOffThread<bool>([password, hash] { return PasswordHash::verify(password, hash); });
        const bool correct = co_await std::move(checking);
        if (!correct)
            co_return false;
        _unlocked = true;
        if (PasswordHash::isLegacy(hash)) {
            // Known again: the unsalted hash of an older version gives way to the slow one.
            auto hashing = runOffThread<QString>([password] { return PasswordHash::create(password); });
            const QString upgraded = co_await std::move(hashing);
            co_await _storage.write(kPasswordKey, upgraded);
            logLine(QStringLiteral("Password hash upgraded to PBKDF2"));
        }
        co_return true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error verifying password: %1").arg(errorText(e)));
    }
    co_return false;
}

QCoro::Task<bool> IdentityService::setPassword(QString password)
{
    try {
        auto hashing = runOffThread<QString>([password] { return PasswordHash::create(password); });
        const QString hash = co_await std::move(hashing);
        co_await _storage.write(kPasswordKey, hash);
        _unlocked = false; // a new password opens the gate anew
        co_await setAuthMethod(QStringLiteral("password"));
        co_return true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error setting password: %1").arg(errorText(e)));
    }
    co_return false;
}

QCoro::Task<bool> IdentityService::hasPasswordSet()
{
    co_return (co_await _storage.read(kPasswordKey)).has_value();
}

QCoro::Task<QString> IdentityService::getAuthMethod()
{
    co_return PreferencesStore::instance().getString(kMethodKey).value_or(QStringLiteral("biometric"));
}

QCoro::Task<void> IdentityService::setAuthMethod(QString method)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setString(kMethodKey, method);
    co_await prefs.flushed();
}

QCoro::Task<bool> IdentityService::isAuthenticationEnabled()
{
    co_return PreferencesStore::instance().getBool(kEnabledKey).value_or(false);
}

QCoro::Task<void> IdentityService::setAuthenticationEnabled(bool enabled)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setBool(kEnabledKey, enabled);
    _unlocked = false; // switching the gate closes this run's session
    co_await prefs.flushed();
}

QCoro::Task<bool> IdentityService::authenticate()
{
    if (!co_await isAuthenticationEnabled()) {
        logLine(QStringLiteral("Authentication is disabled"));
        co_return true;
    }
    if (_unlocked) {
        logLine(QStringLiteral("Authenticated by the password entered in this session"));
        co_return true;
    }
    const QString method = co_await getAuthMethod();
    logLine(QStringLiteral("Using auth method: %1").arg(method));
    if (method == u"biometric" && !PlatformAuthService::isBiometricAvailable())
        logLine(QStringLiteral("Biometrics not supported on this platform, falling back to password"));
    co_return co_await _passwordAuthentication();
}

QCoro::Task<bool> IdentityService::_passwordAuthentication()
{
    logLine(QStringLiteral("Password authentication not implemented in this method"));
    co_return false;
}

QCoro::Task<bool> IdentityService::isBiometricAvailable()
{
    if (!PlatformAuthService::isBiometricAvailable())
        logLine(QStringLiteral("Biometrics not supported on this platform"));
    co_return false;
}

QCoro::Task<bool> IdentityService::testBiometricAuth()
{
    co_return co_await isBiometricAvailable();
}
