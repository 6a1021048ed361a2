#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The key arithmetic and digests of identities: secp256k1 through libsecp256k1,
// SHA-256 and RIPEMD-160 through OpenSSL, and Wallet Import Format.
namespace KeyCrypto {

QByteArray sha256(const QByteArray& bytes);
QByteArray ripemd160(const QByteArray& bytes);

// A 32-byte big-endian number that is a usable private key: 0 < d < n, the order of
// the curve's group.
bool isValidPrivateKey(const QByteArray& key);
// d·G as a compressed point (33 bytes, 0x02 or 0x03 and x); none for an unusable key.
std::optional<QByteArray> compressedPublicKey(const QByteArray& privateKey);
// Whether the 33 bytes are a point on the curve.
bool isValidPublicKey(const QByteArray& compressed);

// The profile ID: RIPEMD-160 of SHA-256 of the public key, 40 lower-case hex digits.
QString profileId(const QByteArray& publicKey);

// 0x80, the key, 0x01 (compressed public key), the first 4 bytes of the double SHA-256
// of what precedes, in Base58. For a 32-byte key: 52 characters starting with K or L.
QString toWif(const QByteArray& privateKey);
// The key of a compressed-key WIF whose checksum holds; none otherwise.
std::optional<QByteArray> fromWif(const QString& wif);

} // namespace KeyCrypto
