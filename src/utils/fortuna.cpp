/*
 * Produces random bytes by encrypting a running counter under a secret key. Both requested output
 * and replacement keys come from _blocks, which moves the shared counter on, so no counter value
 * repeats from one call to the next. The key is wiped on destruction.
 */
#include "utils/fortuna.h"

#include "utils/miner_error.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

Fortuna::Fortuna(const QByteArray& seed)
{
    // The copy below trusts the seed's length, so a longer one would run past the key array.
    if (seed.size() != int(_key.size()))
        throw MinerError(QStringLiteral("A Fortuna seed has 32 bytes"));
    std::copy(seed.cbegin(), seed.cend(), _key.begin());
}

Fortuna::~Fortuna()
{
    OPENSSL_cleanse(_key.data(), _key.size());
}

QByteArray Fortuna::systemSeed()
{
    QByteArray seed(32, Qt::Uninitialized);
    // QRandomGenerator::system() reads the operating system's source (getrandom,
    // BCryptGenRandom, …), never a seeded pseudo-random sequence.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(seed.data()), 8);
    return seed;
}

// AES-256 of successive counter values; the counter is little-endian, 128 bits.
QByteArray Fortuna::_blocks(int count)
{
    QByteArray plain(count * 16, Qt::Uninitialized);
    for (int b = 0; b < count; ++b) {
        std::copy(_counter.cbegin(), _counter.cend(), plain.begin() + b * 16);
        // Adds one with carry from the lowest byte: FF 00 becomes 00 01, and the loop stops at the
        // first byte that does not wrap.
        for (unsigned char& byte : _counter) {
            if (++byte != 0)
                break;
        }
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, _key.data(), nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                             reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) != 1)
        throw MinerError(QStringLiteral("The random generator could not run AES"));
    out.truncate(written);
    return out;
}

QByteArray Fortuna::generate(int count)
{
    QByteArray out = _blocks((count + 15) / 16).left(count);
    // Two blocks are exactly the 32 bytes of a key. They are drawn after the output and never
    // returned, so the caller does not see the next key.
    const QByteArray newKey = _blocks(2);
    std::copy(newKey.cbegin(), newKey.cend(), _key.begin());
    return out;
}
