// Identities known by their profile ID only: typed in, or read from an export document.
#include "services/identity_service.h"

#include "utils/json_bounds.h"
#include "utils/key_crypto.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

// A stored address of an earlier version may carry "0x" or capitals: compared as the ID.
QString comparable(const QString& address)
{
    try {
        return IdentityService::normalizeProfileId(address).profileId;
    } catch (const MinerError&) {
        return address;
    }
}

} // namespace

nlohmann::ordered_json IdentityService::_importEntries(const QString& json)
{
    const auto notAnExport = [](const QString& why) {
        logLine(QStringLiteral("Not an identities export: %1").arg(why));
        return MinerError(QStringLiteral("This is not an identities export: choose a file exported from the "
                                         "Identities screen"));
    };
    Json document;
    try {
        document = JsonBounds::parse(json.toUtf8());
    } catch (const MinerError& e) {
        throw notAnExport(e.message()); // the parser's words are for the log
    }
    if (!document.is_object())
        throw notAnExport(QStringLiteral("expected an object"));
    const auto entries = document.find("identities");
    if (entries == document.end() || !entries->is_array())
        throw notAnExport(QStringLiteral("missing or invalid identities list"));
    return std::move(*entries);
}

IdentityService::ProfileIdInput IdentityService::normalizeProfileId(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x")))
        digits.remove(0, 2);
    digits = digits.toLower();
    const auto invalid = [] { return MinerError(QStringLiteral("Invalid address format")); };
    if (!hex.match(digits).hasMatch())
        throw invalid();
    if (digits.size() == 40)
        return {digits, false};
    if (digits.size() == 66 && (digits.startsWith(QLatin1String("02")) || digits.startsWith(QLatin1String("03")))) {
        const QByteArray publicKey = QByteArray::fromHex(digits.toLatin1());
        if (!KeyCrypto::isValidPublicKey(publicKey))
            throw invalid();
        return {KeyCrypto::profileId(publicKey), true};
    }
    throw invalid();
}

bool IdentityService::_isValidAddress(const QString& address)
{
    try {
        normalizeProfileId(address);
        return true;
    } catch (const MinerError&) {
        return false;
    }
}

void IdentityService::_refuseDuplicate(const QList<Identity>& identities, const QString& address)
{
    const QString wanted = comparable(address);
    for (const Identity& identity : identities)
        if (comparable(identity.address) == wanted)
            throw MinerError(QStringLiteral("Already in your identities: %1").arg(identity.name));
}

QCoro::Task<Identity> IdentityService::importIdentity(QString name, QString address)
{
    try {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            throw MinerError(QStringLiteral("Please enter a name"));
        const ProfileIdInput input = normalizeProfileId(address);
        const Identity identity = Identity::importFromAddress(trimmed, input.profileId);
        auto adding = _addNew(identity);
        const Identity added = co_await std::move(adding);
        co_return added;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error importing identity: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<QList<Identity>> IdentityService::importIdentitiesFromJson(QString json)
{
    try {
        const Json entries = _importEntries(json);
        QList<Identity> added;
        const Change importing = [&entries, &added](QList<Identity>& list) {
            added = _newFromDocument(entries, list);
            list += added;
            return !added.isEmpty();
        };
        auto changing = _changeList(importing);
        const QList<Identity> stored = co_await std::move(changing);
        const QList<Identity> imported = stored.mid(stored.size() - added.size());
        co_return imported;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error importing identities: %1").arg(errorText(e)));
        throw;
    }
}

// The document's identities that are not stored yet, each once, with ids of their own.
// Into an empty store the document's default stays the default.
QList<Identity> IdentityService::_newFromDocument(const nlohmann::ordered_json& entries, const QList<Identity>& existing)
{
    QSet<QString> addresses;
    QSet<QString> ids;
    for (const Identity& identity : existing) {
        addresses.insert(comparable(identity.address));
        ids.insert(identity.id);
    }
    QList<Identity> added;
    bool defaultTaken = !existing.isEmpty();
    qint64 nextFree = 0; // ids of one import rise: a search for a free one starts past the last
    for (const Json& element : entries) {
        if (!element.is_object() || !element.contains("name") || !element.contains("address")) {
            logLine(QStringLiteral("Skipping invalid identity data: %1").arg(QString::fromStdString(element.dump())));
            continue;
        }
        if (!element["name"].is_string() || !element["address"].is_string())
            throw MinerError(QStringLiteral("This identities export is damaged: a name or an address is not text"));
        const QString name = QString::fromStdString(element["name"].get<std::string>()).trimmed();
        const QString address = QString::fromStdString(element["address"].get<std::string>());
        if (!_isValidAddress(address)) {
            logLine(QStringLiteral("Skipping identity with invalid address: %1").arg(address));
            continue;
        }
        const QString profileId = normalizeProfileId(address).profileId;
        if (addresses.contains(profileId)) {
            logLine(QStringLiteral("Skipping duplicate identity with address: %1").arg(address));
            continue;
        }
        Identity identity = Identity::importFromAddress(name, profileId);
        identity.id = _uniqueId(QString::number(std::max(identity.id.toLongLong(), nextFree)), ids);
        nextFree = identity.id.toLongLong() + 1;
        const auto flag = element.find("isDefault");
        if (!defaultTaken && flag != element.end() && flag->is_boolean() && flag->get<bool>())
            identity.isDefault = defaultTaken = true;
        ids.insert(identity.id);
        addresses.insert(profileId);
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
