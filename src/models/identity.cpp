#include "models/identity.h"

#include "utils/fortuna.h"
#include "utils/json_fields.h"
#include "utils/key_crypto.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/set_if_given.h"
#include "utils/off_thread.h"

#include <QDateTime>
#include <QRegularExpression>

#include <openssl/crypto.h>

#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

Json optionalText(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}


QString nowId()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

Identity Identity::copyWith(const Changes& c) const
{
    Identity next = *this;
    setIfGiven(next.balance, c.balance);
    setIfGiven(next.currentBlockHeight, c.currentBlockHeight);
    setIfGiven(next.durability, c.durability);
    setIfGiven(next.generatedRPs, c.generatedRPs);
    setIfGiven(next.hasLoadedProfileInfo, c.hasLoadedProfileInfo);
    setIfGiven(next.height, c.height);
    setIfGiven(next.isDefault, c.isDefault);
    setIfGiven(next.isDomain, c.isDomain);
    setIfGiven(next.isLoadingProfileInfo, c.isLoadingProfileInfo);
    setIfGiven(next.name, c.name);
    setIfGiven(next.nftSlots, c.nftSlots);
    setIfGiven(next.notRegistered, c.notRegistered);
    setIfGiven(next.ownedProfilesNo, c.ownedProfilesNo);
    setIfGiven(next.ownerId, c.ownerId);
    setIfGiven(next.rps, c.rps);
    return next;
}

// Runs off the UI thread: drawing and checking a key is quick, but it is work the
// window need not wait for.
QCoro::Task<Identity> Identity::generate(QString name)
{
    auto drawing = runOffThread<Identity>([name] { return _generateNewIdentity(name); });
    const Identity identity = co_await std::move(drawing); // named: see the GCC 12 note in IdentityService
    co_return identity;
}

Identity Identity::_generateNewIdentity(const QString& name)
{
    Fortuna generator(Fortuna::systemSeed());
    QByteArray privateKey;
    // A draw outside 1 … n − 1 (about one in 2^128) is no key: draw again.
    for (int draw = 0; !KeyCrypto::isValidPrivateKey(privateKey); ++draw) {
        if (draw == 16)
            throw MinerError(QStringLiteral("Could not draw a valid private key"));
        privateKey = generator.generate(32);
    }
    const std::optional<QByteArray> publicKey = KeyCrypto::compressedPublicKey(privateKey);
    if (!publicKey)
        throw MinerError(QStringLiteral("Failed to derive public key point"));
    Identity identity{.id = nowId(), .name = name, .privateKey = KeyCrypto::toWif(privateKey),
                      .publicKey = QString::fromLatin1(publicKey->toHex()),
                      .address = KeyCrypto::profileId(*publicKey), .createdAt = LocalDateTime::now()};
    OPENSSL_cleanse(privateKey.data(), size_t(privateKey.size()));
    return identity;
}

Identity Identity::importFromAddress(const QString& name, const QString& address)
{
    return Identity{.id = nowId(), .name = name, .address = address, .createdAt = LocalDateTime::now(),
                    .isImported = true};
}

nlohmann::ordered_json Identity::toMap() const
{
    Json map = Json::object();
    map["id"] = id.toStdString();
    map["name"] = name.toStdString();
    map["privateKey"] = optionalText(privateKey);
    map["publicKey"] = optionalText(publicKey);
    map["address"] = address.toStdString();
    map["createdAt"] = createdAt.toIsoText().toStdString();
    map["isDefault"] = isDefault;
    map["isImported"] = isImported;
    map["ownerId"] = optionalText(ownerId);
    map["isDomain"] = isDomain;
    map["rps"] = rps;
    map["balance"] = balance;
    map["height"] = height;
    map["generatedRPs"] = generatedRPs;
    map["ownedProfilesNo"] = ownedProfilesNo;
    map["nftSlots"] = nftSlots;
    map["hasLoadedProfileInfo"] = hasLoadedProfileInfo;
    map["isLoadingProfileInfo"] = false;
    map["durability"] = durability; // a double: written with a fraction ("1.0")
    map["currentBlockHeight"] = currentBlockHeight;
    map["notRegistered"] = notRegistered;
    return map;
}

Identity Identity::fromMap(const nlohmann::ordered_json& map)
{
    if (!map.is_object())
        throw MinerError(QStringLiteral("Identity: must be an object"));
    const JsonFields fields(map, QStringLiteral("Identity"));
    const QString created = fields.requiredText("createdAt");
    const std::optional<LocalDateTime> createdAt = LocalDateTime::parseIso(created);
    if (!createdAt)
        fields.fail("createdAt", QStringLiteral("is not a date-time: \"%1\"").arg(created));
    return Identity{.id = fields.requiredText("id"),
                    .name = fields.requiredText("name"),
                    .privateKey = fields.text("privateKey"),
                    .publicKey = fields.text("publicKey"),
                    .address = fields.requiredText("address"),
                    .createdAt = *createdAt,
                    .isDefault = fields.flag("isDefault"),
                    .isImported = fields.flag("isImported"),
                    .ownerId = fields.text("ownerId"),
                    .isDomain = fields.flag("isDomain"),
                    .rps = fields.integer("rps"),
                    .balance = fields.integer("balance"),
                    .height = fields.integer("height"),
                    .generatedRPs = fields.integer("generatedRPs"),
                    .ownedProfilesNo = fields.integer("ownedProfilesNo"),
                    .nftSlots = fields.integer("nftSlots"),
                    .durability = fields.real("durability"),
                    .currentBlockHeight = fields.integer("currentBlockHeight"),
                    .hasLoadedProfileInfo = fields.flag("hasLoadedProfileInfo"),
                    .notRegistered = fields.flag("notRegistered")};
}

QString Identity::getIdentityType() const
{
    if (!ownerId || ownerId->isEmpty() || rps <= 0)
        return QStringLiteral("Not Registered");
    if (address == *ownerId)
        return QStringLiteral("Master");
    return isDomain ? QStringLiteral("Domain") : QStringLiteral("NFT");
}

IdentityColor Identity::getIdentityTypeColor() const
{
    const QString type = getIdentityType();
    if (type == u"Master")
        return IdentityColor::Purple;
    if (type == u"Domain")
        return IdentityColor::Blue;
    if (type == u"NFT")
        return IdentityColor::Green;
    return IdentityColor::Grey;
}

std::optional<QString> Identity::_getWIFPrivateKey(const Identity& identity)
{
    if (!identity.privateKey)
        return std::nullopt;
    const QString& key = *identity.privateKey;
    const bool wifLike = (key.startsWith(u'K') || key.startsWith(u'L') || key.startsWith(u'5'))
        && key.size() >= 50 && key.size() <= 52;
    if (wifLike)
        return key;
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    if (!hex.match(key).hasMatch()) {
        // The message names what is wrong, never the key itself.
        logLine(QStringLiteral("Error converting to WIF: FormatException: not %1 hexadecimal digits")
                    .arg(key.size() % 2 ? QStringLiteral("an even number of") : QStringLiteral("only")));
        return key;
    }
    return KeyCrypto::toWif(QByteArray::fromHex(key.toLatin1()));
}
