// Identity records, the stored identity list and the JSON import document: reading
// must either fail with an exception or give identities that a save and a reload
// leave unchanged, and an import adds only new, valid, distinct identities.
#include "fuzz_support.h"

#include "models/identity.h"
#include "models/identity_list.h"
#include "services/identity_service.h"
#include "utils/json_bounds.h"
#include "utils/key_crypto.h"

#include <QSet>

#include <exception>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

void checkRecord(const Identity& identity)
{
    const Json written = identity.toMap();
    Fuzz::check(written.size() == 21, "an identity is not written with its 21 keys");
    Fuzz::check(Identity::fromMap(written) == identity, "an identity read back from its map differs");
    Fuzz::check(Identity::fromMap(Json::parse(written.dump())) == identity,
                "an identity read back from its JSON text differs");
    identity.getIdentityTypeColor();
    Identity::_getWIFPrivateKey(identity);
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The profile ID rule written out by hand: around the spaces and one "0x", 40 hex digits
// of either case, or a compressed public key (66, 02 or 03 first) that is on the curve;
// what it stands for, or none.
std::optional<QString> profileIdOf(const QString& address)
{
    const QString trimmed = address.trimmed();
    const QString digits = trimmed.startsWith(u"0x") ? trimmed.mid(2) : trimmed;
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    if (digits.size() == 40)
        return digits.toLower();
    const QByteArray key = QByteArray::fromHex(digits.toLatin1());
    if (digits.size() == 66 && (key.startsWith('\x02') || key.startsWith('\x03')) && KeyCrypto::isValidPublicKey(key))
        return KeyCrypto::profileId(key);
    return std::nullopt;
}

// Already stored when the document is imported: one address the fuzzer can find in
// the seeds, so duplicates of stored identities are exercised too.
QList<Identity> storedIdentities()
{
    static const QList<Identity> stored = {
        Identity{.id = QStringLiteral("1718006400250"), .name = QStringLiteral("Main"),
                 .address = QStringLiteral("751e76e8199196d454941c45d1b3a323f1433bd6"),
                 .createdAt = LocalDateTime::fromMicrosecondsSinceEpoch(1718006400250000), .isDefault = true}};
    return stored;
}

void checkImport(const QString& text)
{
    Json entries;
    try {
        entries = IdentityService::_importEntries(text);
    } catch (const std::exception&) {
        return;
    }
    Fuzz::check(entries.is_array(), "the import entries are not an array");
    const QList<Identity> existing = storedIdentities();
    QList<Identity> added;
    try {
        added = IdentityService::_newFromDocument(entries, existing);
    } catch (const std::exception&) {
        // Only an entry whose name or address is there but not text stops the import.
        const bool mistyped = std::any_of(entries.begin(), entries.end(), [](const Json& e) {
            return e.is_object() && e.contains("name") && e.contains("address")
                && (!e["name"].is_string() || !e["address"].is_string());
        });
        Fuzz::check(mistyped, "an import failed without a mistyped entry");
        return;
    }

    // The addresses that must come in, in order: text entries with a valid address
    // not stored and not seen before in the document.
    QSet<QString> seen;
    for (const Identity& identity : existing)
        seen.insert(*profileIdOf(identity.address));
    QStringList expected;
    for (const Json& e : entries) {
        if (!e.is_object() || !e.contains("name") || !e.contains("address"))
            continue;
        Fuzz::check(e["name"].is_string() && e["address"].is_string(), "an import went on past a mistyped entry");
        const QString address = QString::fromStdString(e["address"].get<std::string>());
        const std::optional<QString> profileId = profileIdOf(address);
        Fuzz::check(IdentityService::_isValidAddress(address) == profileId.has_value(), "the address rule is wrong");
        if (profileId && !seen.contains(*profileId)) {
            seen.insert(*profileId);
            expected.append(*profileId);
        }
    }
    Fuzz::check(added.size() == expected.size(), "the import added another number of identities");
    QSet<QString> ids;
    for (const Identity& identity : existing)
        ids.insert(identity.id);
    for (qsizetype i = 0; i < added.size(); ++i) {
        Fuzz::check(added[i].address == expected[i], "the import added another address");
        Fuzz::check(added[i].isImported && !added[i].privateKey && !added[i].isDefault,
                    "an imported identity is not a plain imported one");
        Fuzz::check(!ids.contains(added[i].id), "an imported identity reuses an id");
        ids.insert(added[i].id);
        checkRecord(added[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);

    // One record, as the list's elements are read.
    try {
        checkRecord(Identity::fromMap(JsonBounds::parse(input)));
    } catch (const std::exception&) {
    }

    // The stored list.
    try {
        const QList<Identity> identities = IdentityList::parse(input);
        for (const Identity& identity : identities)
            checkRecord(identity);
        Fuzz::check(IdentityList::parse(IdentityList::encode(identities)) == identities,
                    "a saved identity list reads back different");
        Fuzz::check(IdentityList::salvage(input).identities == identities, "the salvage of a readable list differs");
    } catch (const std::exception&) {
    }

    // The import document.
    checkImport(text);
    return 0;
}
