/*
 * Hashes through OpenSSL, derives and checks secp256k1 keys through libsecp256k1, and converts
 * private keys to and from Wallet Import Format. Both digests go through one helper that picks the
 * algorithm by name, and both WIF directions share one checksum helper. Failures come back as an
 * empty array, false or none; nothing here throws an error of its own.
 */
#include "utils/key_crypto.h"

#include "utils/base58.h"

#include <openssl/evp.h>
#include <secp256k1.h>

#include <memory>

namespace {

QByteArray digest(const char* name, const QByteArray& bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The fetch gives null when no loaded provider offers the algorithm; the result is then an
    // empty array.
    const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr), EVP_MD_free);
    if (!md || EVP_Digest(bytes.constData(), size_t(bytes.size()), out, &length, md.get(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

// One context for the process: creating it is costly, using it is thread-safe for
// the read-only operations used here.
const secp256k1_context* context()
{
    static secp256k1_context* const ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    return ctx;
}

const unsigned char* data(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QByteArray checksum(const QByteArray& payload)
{
    return KeyCrypto::sha256(KeyCrypto::sha256(payload)).left(4);
}

} // namespace

namespace KeyCrypto {

QByteArray sha256(const QByteArray& bytes)
{
    return digest("SHA256", bytes);
}

QByteArray ripemd160(const QByteArray& bytes)
{
    return digest("RIPEMD160", bytes);
}

bool isValidPrivateKey(const QByteArray& key)
{
    // The size is tested first because the library takes a bare pointer and reads 32 bytes from
    // it.
    return key.size() == 32 && secp256k1_ec_seckey_verify(context(), data(key)) == 1;
}

std::optional<QByteArray> compressedPublicKey(const QByteArray& privateKey)
{
    secp256k1_pubkey point;
    if (!isValidPrivateKey(privateKey) || secp256k1_ec_pubkey_create(context(), &point, data(privateKey)) != 1)
        return std::nullopt;
    unsigned char out[33];
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    size_t length = sizeof out;
    secp256k1_ec_pubkey_serialize(context(), out, &length, &point, SECP256K1_EC_COMPRESSED);
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

bool isValidPublicKey(const QByteArray& compressed)
{
    secp256k1_pubkey point;
    return compressed.size() == 33
        && secp256k1_ec_pubkey_parse(context(), &point, data(compressed), size_t(compressed.size())) == 1;
}

QString profileId(const QByteArray& publicKey)
{
    return QString::fromLatin1(ripemd160(sha256(publicKey)).toHex());
}

QString toWif(const QByteArray& privateKey)
{
    QByteArray payload;
    // For a 32-byte key the payload is 1 + 32 + 1 = 34 bytes, and the checksum makes it the 38
    // that fromWif requires. The key's length is not checked here.
    payload.append(char(0x80)).append(privateKey).append(char(0x01));
    return Base58::encode(payload + checksum(payload));
}

std::optional<QByteArray> fromWif(const QString& wif)
{
    const std::optional<QByteArray> bytes = Base58::decode(wif);
    // The size test guards both at() calls. The quint8 cast matters where char is signed: there
    // the byte 0x80 would read as -128 and never equal 0x80.
    if (!bytes || bytes->size() != 38 || quint8(bytes->at(0)) != 0x80 || bytes->at(33) != 0x01)
        return std::nullopt;
    const QByteArray payload = bytes->left(34);
    if (checksum(payload) != bytes->right(4))
        return std::nullopt;
    return payload.mid(1, 32);
}

} // namespace KeyCrypto
