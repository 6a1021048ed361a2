/*
 * Seals a key under a password and opens it again, with libsodium doing the derivation and the
 * encryption. Wrapping draws a salt and nonce, derives a key-encryption key, and writes everything
 * but the password into one '$'-separated text. Unwrapping splits that text, checks every field
 * before spending time on the derivation, then lets the authenticated decryption decide whether
 * the password was right. The current cost is process-wide state that only wrapping uses;
 * unwrapping takes the cost from the text.
 */
#include "utils/key_wrap.h"

#include "utils/miner_error.h"

#include <QStringList>

#include <sodium.h>

namespace {

// Holds a '$' itself, so it fills two fields when a stored value is split.
const QString kScheme = QStringLiteral("mk1$argon2id");
constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// What a stored value may ask of this machine: a tampered one must not exhaust it.
constexpr unsigned long long kMaxOps = 16;
// 2 GiB. The cast comes before the shift because the result does not fit a 32-bit int.
constexpr std::size_t kMaxMemory = std::size_t(2) << 30;

KeyWrap::Cost currentCost = KeyWrap::kDefaultCost;

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

SecretBytes derive(const QString& password, const QByteArray& salt, KeyWrap::Cost cost)
{
    QByteArray secret = password.toUtf8();
    SecretBytes key(kKeyBytes);
    const int failed = crypto_pwhash(key.data(), key.size(), secret.constData(), std::size_t(secret.size()),
                                     bytesOf(salt), cost.ops, cost.memoryBytes, crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is checked, so the UTF-8 copy of the password is also cleared when
    // the derivation fails.
    wipe(secret);
    if (failed != 0)
        throw MinerError(QStringLiteral("The key could not be derived from the password (out of memory?)"));
    return key;
}

// The fields before the nonce are the seal's associated data: cost and salt cannot be
// swapped under it.
QString header(KeyWrap::Cost cost, const QByteArray& salt)
{
    return QStringLiteral("%1$%2$%3$%4").arg(kScheme).arg(cost.ops).arg(cost.memoryBytes).arg(base64(salt));
}

} // namespace

namespace KeyWrap {

Cost cost()
{
    return currentCost;
}

void setCost(Cost cost)
{
    currentCost = cost;
}

bool isWrapped(const QString& stored)
{
    // Looks at the prefix only; a text that passes can still be refused as malformed by unwrap.
    return stored.startsWith(kScheme + u'$');
}

QString wrap(const SecretBytes& key, const QString& password)
{
    requireSodium();
    // Read once, so the derivation and the header written beside it use the same cost.
    const Cost used = currentCost;
    // A new salt and nonce for each call: wrapping the same key twice with one password gives
    // different texts, and no nonce is reused on purpose under one derived key.
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), kSaltBytes);
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    randombytes_buf(nonce.data(), kNonceBytes);
    const SecretBytes kek = derive(password, salt, used);
    const QByteArray associated = header(used, salt).toLatin1();
    // The sealed form is the key plus the authentication tag. unwrap accepts only the length that
    // a key of kKeyBytes gives, so a key of another size could not be opened again.
    QByteArray sealed(qsizetype(key.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength,
                                               key.data(), key.size(), bytesOf(associated),
                                               std::size_t(associated.size()), nullptr, bytesOf(nonce), kek.data());
    return QStringLiteral("%1$%2$%3").arg(QString::fromLatin1(associated), base64(nonce), base64(sealed));
}

std::optional<SecretBytes> unwrap(const QString& stored, const QString& password)
{
    requireSodium();
    const QStringList parts = stored.split(u'$');
    const auto malformed = [] { return MinerError(QStringLiteral("The stored key is not in a form this version can read")); };
    // Seven fields: two from the scheme, then cost, memory, salt, nonce and sealed key, at indexes
    // 2 to 6.
    if (parts.size() != 7 || !isWrapped(stored))
        throw malformed();
    bool opsOk = false;
    bool memoryOk = false;
    const Cost used{parts[2].toULongLong(&opsOk), std::size_t(parts[3].toULongLong(&memoryOk))};
    const QByteArray salt = QByteArray::fromBase64(parts[4].toLatin1());
    const QByteArray nonce = QByteArray::fromBase64(parts[5].toLatin1());
    const QByteArray sealed = QByteArray::fromBase64(parts[6].toLatin1());
    // Must come before derive and the decryption, which pass bare pointers and rely on these exact
    // sizes. The cost limits also stop an oversized request before it allocates: 16 passes are
    // accepted, 17 are not.
    if (!opsOk || !memoryOk || used.ops < crypto_pwhash_OPSLIMIT_MIN || used.ops > kMaxOps
        || used.memoryBytes < crypto_pwhash_MEMLIMIT_MIN || used.memoryBytes > kMaxMemory
        || std::size_t(salt.size()) != kSaltBytes || std::size_t(nonce.size()) != kNonceBytes
        || std::size_t(sealed.size()) != kKeyBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        throw malformed();
    const SecretBytes kek = derive(password, salt, used);
    // Fields 0 to 4, scheme through salt, taken as stored. They must match byte for byte what
    // header() produced when wrapping, for example "mk1$argon2id$3$134217728$" and the salt at the
    // default cost.
    const QByteArray associated = stored.section(u'$', 0, 4).toLatin1();
    SecretBytes key(kKeyBytes);
    unsigned long long length = 0;
    // A wrong password and an altered field fail alike here, so both give none rather than an
    // error.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(key.data(), &length, nullptr, bytesOf(sealed),
                                                   std::size_t(sealed.size()), bytesOf(associated),
                                                   std::size_t(associated.size()), bytesOf(nonce), kek.data())
        != 0)
        return std::nullopt;
    return key;
}

} // namespace KeyWrap
