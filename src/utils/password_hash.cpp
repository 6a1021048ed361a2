/*
 * Creates and checks stored password hashes. Creation derives a PBKDF2 hash from a new salt and
 * writes the scheme, iteration count, salt and hash into one text. Verification recognises the old
 * plain digest first, otherwise reads the parameters back from the text and repeats the derivation
 * with them, so a changed default count does not affect stored hashes.
 */
#include "utils/password_hash.h"

#include "utils/fortuna.h"
#include "utils/key_crypto.h"
#include "utils/miner_error.h"

#include <QRegularExpression>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw MinerError(QStringLiteral("Could not derive the password hash"));
    return out;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // CRYPTO_memcmp needs equal lengths, so the size is compared first; its time does not depend
    // on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

namespace PasswordHash {

QString create(const QString& password, int iterations)
{
    const QByteArray salt = Fortuna::systemSeed().left(kSaltBytes);
    const QByteArray hash = derive(password, salt, iterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool isLegacy(const QString& stored)
{
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-f]{64}$"));
    return sha256Hex.match(stored).hasMatch();
}

bool verify(const QString& password, const QString& stored)
{
    // The old form is compared as hex text, so the digest is converted to lower-case hex instead
    // of decoding the stored value.
    if (isLegacy(stored))
        return sameBytes(KeyCrypto::sha256(password.toUtf8()).toHex(), stored.toLatin1());
    const QStringList parts = stored.split(u'$');
    bool ok = false;
    // value(1) gives an empty string when there is no second field, so the conversion fails
    // through ok instead of indexing out of range.
    const int iterations = parts.value(1).toInt(&ok);
    if (parts.size() != 4 || parts[0] != kScheme || !ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
    // An empty salt is refused before the slow derivation. The derived hash has kHashBytes bytes,
    // so a stored hash of another length never matches.
    return !salt.isEmpty() && sameBytes(derive(password, salt, iterations), hash);
}

} // namespace PasswordHash
