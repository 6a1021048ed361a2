#pragma once

#include "utils/local_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// Which kind of profile the node says an identity is, and the colour that marks it.
enum class IdentityColor { Grey, Purple, Blue, Green };

// One of the user's profiles: a secp256k1 key pair with the profile ID derived from it
// (kept in `address`), or only a profile ID for an identity imported from elsewhere,
// with a name and the profile figures the node last reported. A plain value, built
// with designated initialisers in field order; the fields without a default must be
// given.
struct Identity {
    QString id; // milliseconds since the epoch when it was made, as decimal text
    QString name;
    std::optional<QString> privateKey{}; // compressed WIF; older records: 64 hex digits
    std::optional<QString> publicKey{};  // compressed, 66 lower-case hex digits
    QString address;                     // the profile ID
    LocalDateTime createdAt;
    bool isDefault = false;
    bool isImported = false;
    std::optional<QString> ownerId{};
    bool isDomain = false;
    qint64 rps = 0;
    qint64 balance = 0;
    qint64 height = 0;
    qint64 generatedRPs = 0;
    qint64 ownedProfilesNo = 0;
    qint64 nftSlots = 0;
    double durability = 0.0;
    qint64 currentBlockHeight = 0;
    bool hasLoadedProfileInfo = false;
    bool isLoadingProfileInfo = false; // never stored as true
    bool notRegistered = false;        // the node said it does not know the profile ID

    // What copyWith may change; a field left unset keeps its value.
    struct Changes {
        std::optional<qint64> balance{};
        std::optional<qint64> currentBlockHeight{};
        std::optional<double> durability{};
        std::optional<qint64> generatedRPs{};
        std::optional<bool> hasLoadedProfileInfo{};
        std::optional<qint64> height{};
        std::optional<bool> isDefault{};
        std::optional<bool> isDomain{};
        std::optional<bool> isLoadingProfileInfo{};
        std::optional<QString> name{};
        std::optional<qint64> nftSlots{};
        std::optional<bool> notRegistered{};
        std::optional<qint64> ownedProfilesNo{};
        std::optional<QString> ownerId{};
        std::optional<qint64> rps{};
    };
    Identity copyWith(const Changes& changes) const;

    // A new key pair: the private key drawn from a Fortuna generator seeded from the
    // operating system, drawn again until it is a usable secp256k1 key.
    static QCoro::Task<Identity> generate(QString name);
    static Identity importFromAddress(const QString& name, const QString& address);

    // The 21 keys in order; "durability" always with a fraction, "isLoadingProfileInfo"
    // always false. fromMap is strict about types and requires id, name, address and
    // createdAt; a record stored before "notRegistered" existed reads as registered.
    // MinerError names what is wrong.
    nlohmann::ordered_json toMap() const;
    static Identity fromMap(const nlohmann::ordered_json& map);

    // "Not Registered", "Master", "Domain" or "NFT".
    QString getIdentityType() const;
    IdentityColor getIdentityTypeColor() const;

    // The private key as Wallet Import Format for showing, copying or a QR code: a WIF
    // is kept as it is, 64 hex digits are converted; what is neither is logged ("Error
    // converting to WIF: …") and kept. None without a private key.
    static std::optional<QString> _getWIFPrivateKey(const Identity& identity);

    bool operator==(const Identity&) const = default;

private:
    static Identity _generateNewIdentity(const QString& name);
};
