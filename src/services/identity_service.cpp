#include "services/identity_service.h"

#include "models/identity_list.h"
#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/secret_box.h"

#include <QDateTime>

namespace {

const QString kIdentitiesKey = QStringLiteral("encrypted_identities");
const QString kDefaultKey = QStringLiteral("default_identity_id");

QSet<QString> idsOf(const QList<Identity>& identities)
{
    QSet<QString> ids;
    for (const Identity& identity : identities)
        ids.insert(identity.id);
    return ids;
}

QString requiredName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw MinerError(QStringLiteral("Please enter a name"));
    return trimmed;
}

// The list read and written whole off the UI thread: at 100,000 identities each takes most
// of a second (bench_identity).
QCoro::Task<QList<Identity>> parsedOffThread(QByteArray text)
{
    auto parsing = runOffThread<QList<Identity>>([text] { return IdentityList::parse(text); });
    const QList<Identity> identities = co_await std::move(parsing);
    co_return QList<Identity>(identities);
}

QCoro::Task<QByteArray> encodedOffThread(QList<Identity> identities)
{
    auto encoding = runOffThread<QByteArray>([identities] { return IdentityList::encode(identities); });
    const QByteArray text = co_await std::move(encoding);
    co_return QByteArray(text);
}

bool readable(const QByteArray& list)
{
    try {
        IdentityList::parse(list);
        return true;
    } catch (const MinerError&) {
        return false;
    }
}

// Logs a failed operation with its line and passes the failure on.
[[noreturn]] void fail(const QString& line, const std::exception& e)
{
    logLine(line.arg(errorText(e)));
    throw;
}

} // namespace

IdentityService& IdentityService::_instance()
{
    static IdentityService service;
    return service;
}

IdentityService::IdentityService(PlatformStorageService& storage, const QString& filePath, qint64 maxFileBytes)
    : _storage(storage), _file(filePath, maxFileBytes), _vault(storage, [this] { return _fileHoldsSealedKeys(); })
{
}

// ---- reading and writing the list (callers hold the lock) ----------------------------

QCoro::Task<void> IdentityService::_requireAccess()
{
    const bool enabled = co_await isAuthenticationEnabled();
    if (!enabled)
        co_return;
    const bool granted = co_await authenticate();
    if (!granted)
        throw MinerError(QStringLiteral("Authentication failed"));
}

QCoro::Task<QList<Identity>> IdentityService::_read()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await _file.read();
    } catch (const MinerError& e) {
        throw IdentitiesUnreadable(e.message(), true);
    }
    if (!bytes)
        co_return co_await _readFromKeyring();
    try {
        auto parsing = parsedOffThread(*bytes);
        const QList<Identity> identities = co_await std::move(parsing);
        co_return QList<Identity>(identities);
    } catch (const MinerError& e) {
        throw IdentitiesUnreadable(QStringLiteral("The stored identities could not be read: %1").arg(e.message()), true);
    }
}

// Where earlier versions kept the list. It moves into the file, its keys sealed, and the
// keyring's copy goes once the file reads back the same; until then it is read from here.
QCoro::Task<QList<Identity>> IdentityService::_readFromKeyring()
{
    std::optional<QString> text;
    try {
        text = co_await _storage.readChecked(kIdentitiesKey);
    } catch (const MinerError& e) {
        throw IdentitiesUnreadable(e.message(), false); // may hold the list: never read as none
    }
    if (!text || text->isEmpty())
        co_return QList<Identity>{};
    QList<Identity> identities;
    try {
        identities = IdentityList::parse(text->toUtf8());
    } catch (const MinerError& e) {
        throw IdentitiesUnreadable(QStringLiteral("The stored identities could not be read: %1").arg(e.message()), true);
    }
    try {
        const QList<Identity> written = co_await _write(identities);
        const std::optional<QByteArray> back = co_await _file.read();
        const QList<Identity> moved = back ? IdentityList::parse(*back) : QList<Identity>{};
        if (moved != written)
            throw MinerError(QStringLiteral("the file did not read back the same identities"));
        co_await _storage.remove(kIdentitiesKey);
        logLine(QStringLiteral("Identities moved from the system keyring to %1").arg(_file.path()));
        co_return moved;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("The identities stay in the system keyring for now: %1").arg(errorText(e)));
    }
    co_return identities;
}

QCoro::Task<QList<Identity>> IdentityService::_write(QList<Identity> identities)
{
    const QList<Identity> sealed = co_await _sealed(identities);
    auto encoding = encodedOffThread(sealed);
    const QByteArray text = co_await std::move(encoding);
    co_await _file.write(text);
    if (const Identity* chosen = IdentityList::defaultOf(sealed)) {
        PreferencesStore& prefs = PreferencesStore::instance();
        prefs.setString(kDefaultKey, chosen->id);
        co_await prefs.flushed();
    }
    co_return QList<Identity>(sealed); // a copy: co_return of a named local may move oddly under GCC 12
}

// Private keys not sealed yet (a new identity's, a list of an earlier version) are sealed
// under the master key, bound to their profile ID.
QCoro::Task<QList<Identity>> IdentityService::_sealed(QList<Identity> identities)
{
    std::shared_ptr<const SecretBytes> key;
    for (Identity& identity : identities) {
        if (!identity.privateKey || SecretBox::isSealed(*identity.privateKey))
            continue;
        if (!key)
            key = co_await _vault.masterKey();
        identity.privateKey = SecretBox::seal(*key, *identity.privateKey, identity.address);
    }
    co_return identities;
}

QCoro::Task<bool> IdentityService::_fileHoldsSealedKeys()
{
    const std::optional<QByteArray> bytes = co_await _file.read();
    if (!bytes)
        co_return false;
    try {
        auto parsing = parsedOffThread(*bytes);
        const QList<Identity> stored = co_await std::move(parsing);
        co_return std::any_of(stored.cbegin(), stored.cend(), [](const Identity& identity) {
            return identity.privateKey && SecretBox::isSealed(*identity.privateKey);
        });
    } catch (const MinerError&) {
    }
    co_return true; // what cannot be read may hold sealed keys
}

QCoro::Task<QList<Identity>> IdentityService::_changeList(Change change)
{
    const auto guard = co_await _lock.lock();
    co_await _requireAccess();
    QList<Identity> identities = co_await _read();
    if (!change(identities))
        co_return identities;
    co_return co_await _write(identities);
}

// ---- the operations ------------------------------------------------------------------

// One co_await per statement, and values named before they are awaited: GCC 12
// mishandles temporaries made inside a co_await expression.
QCoro::Task<QList<Identity>> IdentityService::getIdentities()
{
    try {
        const auto guard = co_await _lock.lock();
        co_await _requireAccess();
        co_return co_await _read();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error getting identities: %1"), e);
    }
}

QCoro::Task<QList<Identity>> IdentityService::getIdentitiesAfterPasswordVerification()
{
    try {
        const auto guard = co_await _lock.lock();
        co_return co_await _read();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error getting identities after password verification: %1"), e);
    }
}

QCoro::Task<void> IdentityService::moveFromKeyring()
{
    try {
        const auto guard = co_await _lock.lock();
        const std::optional<QByteArray> inFile = co_await _file.read();
        if (!inFile) {
            co_await _readFromKeyring();
            co_return;
        }
        // A move whose last step (taking the keyring's copy away) failed left the old list
        // there, keys in the clear: it goes once the file is seen to hold all of it.
        const std::optional<QString> left = co_await _storage.readChecked(kIdentitiesKey);
        if (!left)
            co_return;
        auto parsing = parsedOffThread(*inFile);
        const QList<Identity> inList = co_await std::move(parsing);
        QSet<QString> moved;
        for (const Identity& identity : inList)
            moved.insert(identity.id);
        const QList<Identity> old = IdentityList::salvage(left->toUtf8()).identities;
        if (!old.isEmpty() && std::all_of(old.cbegin(), old.cend(), [&](const Identity& i) { return moved.contains(i.id); })) {
            co_await _storage.remove(kIdentitiesKey);
            logLine(QStringLiteral("The copy of the identities left in the system keyring was removed"));
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("The stored identities could not be moved out of the system keyring: %1").arg(errorText(e)));
    }
}

QCoro::Task<bool> IdentityService::hasIdentities()
{
    const auto guard = co_await _lock.lock();
    const QList<Identity> list = co_await _read();
    co_return !list.isEmpty();
}

QCoro::Task<void> IdentityService::saveIdentities(QList<Identity> identities)
{
    try {
        const Change replace = [identities](QList<Identity>& list) {
            list = identities;
            return true;
        };
        auto saving = _changeList(replace);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error saving identities: %1"), e);
    }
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
    const Change adding = [&identity](QList<Identity>& list) {
        _refuseDuplicate(list, identity.address);
        identity.id = _uniqueId(identity.id, idsOf(list));
        identity.isDefault = list.isEmpty();
        list.append(identity);
        return true;
    };
    auto changing = _changeList(adding);
    const QList<Identity> stored = co_await std::move(changing);
    const Identity added = stored.last();
    co_return added;
}

QCoro::Task<Identity> IdentityService::addIdentity(QString name)
{
    try {
        const QString trimmed = requiredName(name);
        const Identity identity = co_await Identity::generate(trimmed);
        auto adding = _addNew(identity);
        const Identity added = co_await std::move(adding);
        co_return added;
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error adding identity: %1"), e);
    }
}

QCoro::Task<void> IdentityService::deleteIdentity(QString id)
{
    try {
        const Change deleting = [id](QList<Identity>& list) {
            const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Identity& i) { return i.id == id; });
            if (found == list.cend())
                throw MinerError(QStringLiteral("Identity not found"));
            const bool wasDefault = found->isDefault;
            list.removeIf([&](const Identity& i) { return i.id == id; });
            if (wasDefault && !list.isEmpty())
                list.first().isDefault = true;
            return true;
        };
        auto changing = _changeList(deleting);
        co_await std::move(changing);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error deleting identity: %1"), e);
    }
}

QCoro::Task<void> IdentityService::updateIdentityName(QString id, QString name)
{
    try {
        const QString trimmed = requiredName(name);
        const Change renaming = [id, trimmed](QList<Identity>& list) {
            for (Identity& identity : list)
                if (identity.id == id)
                    identity = identity.copyWith({.name = trimmed});
            return true;
        };
        auto changing = _changeList(renaming);
        co_await std::move(changing);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error updating identity name: %1"), e);
    }
}

QCoro::Task<void> IdentityService::setDefaultIdentity(QString id)
{
    try {
        const Change choosing = [id](QList<Identity>& list) {
            for (Identity& identity : list)
                identity = identity.copyWith({.isDefault = identity.id == id});
            return true;
        };
        auto changing = _changeList(choosing);
        co_await std::move(changing);
        PreferencesStore& prefs = PreferencesStore::instance();
        prefs.setString(kDefaultKey, id);
        co_await prefs.flushed();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error setting default identity: %1"), e);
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

QCoro::Task<QList<Identity>> IdentityService::applyProfiles(QHash<QString, ProfileUpdate> updates)
{
    const Change applying = [updates](QList<Identity>& list) {
        for (Identity& identity : list) {
            const auto update = updates.constFind(identity.id);
            if (update != updates.cend())
                identity = update->applyTo(identity);
        }
        return !updates.isEmpty();
    };
    try {
        auto changing = _changeList(applying);
        const QList<Identity> stored = co_await std::move(changing);
        co_return stored;
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error saving identities: %1"), e);
    }
}

QCoro::Task<QString> IdentityService::privateKeyWif(QString id)
{
    const auto guard = co_await _lock.lock();
    const QList<Identity> list = co_await _read();
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Identity& i) { return i.id == id; });
    if (found == list.cend())
        throw MinerError(QStringLiteral("Identity not found"));
    Identity identity = *found;
    if (identity.privateKey && SecretBox::isSealed(*identity.privateKey)) {
        const std::shared_ptr<const SecretBytes> key = co_await _vault.masterKey();
        identity.privateKey = SecretBox::open(*key, *identity.privateKey, identity.address);
        if (!identity.privateKey)
            throw MinerError(_whyNotOpened(*key, *found, list));
    }
    co_return Identity::_getWIFPrivateKey(identity).value_or(QString());
}

// The key sealed this value when the value carries its check. A value sealed before the
// check carries none: the key sealed it too when it opens another such value of the list.
QString IdentityService::_whyNotOpened(const SecretBytes& key, const Identity& identity, const QList<Identity>& list)
{
    const auto olderOpensWithKey = [&](const Identity& other) {
        if (other.id == identity.id || !other.privateKey || !SecretBox::isSealed(*other.privateKey)
            || SecretBox::carriesCheckOf(key, *other.privateKey))
            return false;
        try {
            return SecretBox::open(key, *other.privateKey, other.address).has_value();
        } catch (const MinerError&) {
            return false; // not a sealed value this version reads
        }
    };
    if (SecretBox::carriesCheckOf(key, *identity.privateKey)
        || std::any_of(list.cbegin(), list.cend(), olderOpensWithKey))
        return QStringLiteral("This identity's sealed key is damaged");
    return QStringLiteral("The private key could not be opened: it was sealed with another key than the one in the "
                          "system keyring");
}

QCoro::Task<QString> IdentityService::setAsideUnreadable()
{
    const auto guard = co_await _lock.lock();
    std::optional<QByteArray> bytes;
    bool fileUnreadable = false; // a folder in its place, too large, not to be opened: moved whole, unread
    try {
        bytes = co_await _file.read();
    } catch (const MinerError&) {
        fileUnreadable = true;
    }
    std::optional<QString> inKeyring;
    if (!bytes && !fileUnreadable)
        inKeyring = co_await _storage.readChecked(kIdentitiesKey);
    const QByteArray text = bytes ? *bytes : inKeyring.value_or(QString()).toUtf8();
    if (!fileUnreadable && ((!bytes && !inKeyring) || readable(text)))
        co_return QString(); // nothing stored, or readable again: nothing to set aside
    const bool inFile = bytes || fileUnreadable;
    QString kept;
    if (inFile) {
        kept = co_await _file.setAside();
    } else {
        kept = QStringLiteral("%1_backup_%2").arg(kIdentitiesKey).arg(QDateTime::currentMSecsSinceEpoch());
        co_await _storage.write(kept, *inKeyring);
    }
    const IdentityList::Salvaged salvaged = fileUnreadable ? IdentityList::Salvaged{.identities = {}, .unreadable = 1}
                                                           : IdentityList::salvage(text);
    co_await _write(salvaged.identities);
    if (!inFile)
        co_await _storage.remove(kIdentitiesKey);
    logLine(QStringLiteral("Unreadable stored identities kept as %1; %2 readable identity(ies) loaded, %3 unreadable")
                .arg(kept)
                .arg(salvaged.identities.size())
                .arg(salvaged.unreadable));
    co_return QStringLiteral("The stored identities were kept as \"%1\"; %2 readable identities loaded")
        .arg(kept)
        .arg(salvaged.identities.size());
}
