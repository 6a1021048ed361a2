#include "utils/secret_box.h"

#include "utils/miner_error.h"

#include <QStringList>

#include <sodium.h>

namespace {

const QString kPrefix = QStringLiteral("enc1$");
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kCheckBytes = 8;

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

void requireKey(const SecretBytes& key)
{
    if (key.size() != SecretBox::kKeyBytes)
        throw MinerError(QStringLiteral("The identity key has the wrong size"));
}

// BLAKE2b's shortest output is 16 bytes: its first 8 are the check.
QByteArray keyCheck(const SecretBytes& key)
{
    static const QByteArray text("Quorix Miner identity key check");
    unsigned char hash[crypto_generichash_BYTES_MIN];
    crypto_generichash(hash, sizeof hash, bytesOf(text), std::size_t(text.size()), key.data(), key.size());
    return QByteArray(reinterpret_cast<const char*>(hash), kCheckBytes);
}

QByteArray nonceOf(const QString& sealed)
{
    return QByteArray::fromBase64(sealed.section(u'$', 1, 1).toLatin1());
}

} // namespace

namespace SecretBox {

bool isSealed(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QString seal(const SecretBytes& key, const QString& plain, const QString& context)
{
    requireSodium();
    requireKey(key);
    QByteArray message = plain.toUtf8();
    const QByteArray associated = context.toUtf8();
    QByteArray nonce = keyCheck(key);
    nonce.resize(kNonceBytes);
    randombytes_buf(nonce.data() + kCheckBytes, kNonceBytes - kCheckBytes);
    QByteArray sealed(message.size() + qsizetype(kTagBytes), Qt::Uninitialized);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &length,
                                               bytesOf(message), std::size_t(message.size()), bytesOf(associated),
                                               std::size_t(associated.size()), nullptr, bytesOf(nonce), key.data());
    wipe(message);
    return kPrefix + QString::fromLatin1(nonce.toBase64()) + u'$' + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> open(const SecretBytes& key, const QString& sealed, const QString& context)
{
    requireSodium();
    requireKey(key);
    const QStringList parts = sealed.split(u'$');
    const QByteArray nonce = nonceOf(sealed);
    const QByteArray box = QByteArray::fromBase64(parts.value(2).toLatin1());
    if (!isSealed(sealed) || parts.size() != 3 || std::size_t(nonce.size()) != kNonceBytes
        || std::size_t(box.size()) < kTagBytes)
        throw MinerError(QStringLiteral("The stored private key is not in a form this version can read"));
    const QByteArray associated = context.toUtf8();
    SecretBytes message(std::size_t(box.size()) - kTagBytes);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(message.data(), &length, nullptr, bytesOf(box),
                                                   std::size_t(box.size()), bytesOf(associated),
                                                   std::size_t(associated.size()), bytesOf(nonce), key.data())
        != 0)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(message.data()), qsizetype(length));
}

bool carriesCheckOf(const SecretBytes& key, const QString& sealed)
{
    requireSodium();
    requireKey(key);
    const QByteArray nonce = nonceOf(sealed);
    return isSealed(sealed) && std::size_t(nonce.size()) == kNonceBytes && nonce.startsWith(keyCheck(key));
}

} // namespace SecretBox
