#include "models/identity_list.h"

#include "utils/json_bounds.h"
#include "utils/log.h"
#include "utils/miner_error.h"

namespace {

using Json = nlohmann::ordered_json;

Json storedArray(const QByteArray& text)
{
    Json array;
    try {
        array = JsonBounds::parse(text, IdentityList::kMaxBytes);
    } catch (const MinerError& e) {
        logLine(QStringLiteral("The stored identity list does not parse: %1").arg(e.message()));
        throw MinerError(QStringLiteral("the list is not whole, as a file cut short or altered is"));
    }
    if (!array.is_array())
        throw MinerError(QStringLiteral("the stored list is not a JSON array"));
    return array;
}

} // namespace

namespace IdentityList {

namespace {

// A list that does not parse whole: each whole element on its own, up to the break.
Salvaged salvageElements(const QByteArray& text)
{
    Salvaged salvaged;
    const JsonBounds::Elements elements = JsonBounds::arrayElements(text);
    for (const QByteArray& element : elements.texts) {
        try {
            salvaged.identities.append(Identity::fromMap(JsonBounds::parse(element, kMaxBytes)));
        } catch (const std::exception&) {
            ++salvaged.unreadable;
        }
    }
    if (!elements.whole)
        ++salvaged.unreadable; // what follows the break
    return salvaged;
}

} // namespace

QByteArray encode(const QList<Identity>& identities)
{
    Json array = Json::array();
    for (const Identity& identity : identities)
        array.push_back(identity.toMap());
    return QByteArray::fromStdString(array.dump());
}

QList<Identity> parse(const QByteArray& text)
{
    const Json array = storedArray(text);
    QList<Identity> identities;
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            identities.append(Identity::fromMap(array[i]));
        } catch (const std::exception& e) {
            throw MinerError(QStringLiteral("Stored identity %1 of %2: %3")
                                 .arg(i + 1)
                                 .arg(array.size())
                                 .arg(QString::fromUtf8(e.what())));
        }
    }
    return identities;
}

Salvaged salvage(const QByteArray& text)
{
    Salvaged salvaged;
    Json array;
    try {
        array = storedArray(text);
    } catch (const std::exception&) {
        return salvageElements(text);
    }
    for (const Json& element : array) {
        try {
            salvaged.identities.append(Identity::fromMap(element));
        } catch (const std::exception&) {
            ++salvaged.unreadable;
        }
    }
    return salvaged;
}

const Identity* defaultOf(const QList<Identity>& identities)
{
    for (const Identity& identity : identities)
        if (identity.isDefault)
            return &identity;
    return identities.isEmpty() ? nullptr : &identities.first();
}

} // namespace IdentityList
