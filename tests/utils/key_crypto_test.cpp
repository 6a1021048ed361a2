/*
 * Checks the key and password helpers against fixed vectors and by round trips. Base58 is the text
 * layer beneath the WIF form of private keys; KeyCrypto goes from a private key to the compressed
 * public key and from there to the profile ID. Fortuna is tested for repeatable output from a
 * given seed, and PasswordHash for both the salted form and the older bare digest.
 */
#include "utils/base58.h"
#include "utils/fortuna.h"
#include "utils/key_crypto.h"
#include "utils/password_hash.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// From the Bitcoin project's base58_encode_decode.json.
TEST(Base58, PublishedVectors)
{
    // Leading zero bytes do not change the number that is encoded, so each one is written as a
    // `1`: ten zero bytes give ten ones.
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"636363", "aPEr"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
        {"516b6fcd0f", "ABnLTmg"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
        {"572e4794", "3EFU7m"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"10c8511e", "Rt5zm"},
        {"00000000000000000000", "1111111111"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base58::encode(hex(c.bytes)), c.text) << c.bytes;
        EXPECT_EQ(Base58::decode(c.text), hex(c.bytes)) << c.text;
    }
    // Base58 leaves out these four characters because they look alike. The result is `nullopt`,
    // which stays distinct from the empty bytes that the empty text decodes to.
    EXPECT_EQ(Base58::decode("0OIl"), std::nullopt) << "characters outside the alphabet";
}

TEST(KeyCrypto, KnownKeysGiveTheirPublicKeysProfileIdsAndWifs)
{
    const struct {
        const char* privateKey;
        const char* publicKey; // empty: not checked
        const char* profileId;
        const char* wif;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000001",
         "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
         "751e76e8199196d454941c45d1b3a323f1433bd6", "KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn"},
        {"0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d", "", "",
         "KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617"},
    };
    for (const auto& c : cases) {
        const QByteArray key = hex(c.privateKey);
        const std::optional<QByteArray> publicKey = KeyCrypto::compressedPublicKey(key);
        ASSERT_TRUE(publicKey);
        // An empty `publicKey` skips the profile ID too; the second key is checked only for its
        // WIF, in both directions.
        if (*c.publicKey) {
            EXPECT_EQ(publicKey->toHex(), c.publicKey);
            EXPECT_EQ(KeyCrypto::profileId(*publicKey), c.profileId);
        }
        EXPECT_EQ(KeyCrypto::toWif(key), c.wif);
        EXPECT_EQ(KeyCrypto::fromWif(c.wif), key);
    }
}

TEST(KeyCrypto, OnlyScalarsBelowTheGroupOrderAreKeys)
{
    // A key is 32 bytes with a value from 1 to n - 1. The last case has a permitted value but is
    // only one byte long, so it fails on its length.
    const struct {
        const char* key;
        bool valid;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", false},
        {"0000000000000000000000000000000000000000000000000000000000000001", true},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true},  // n − 1
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", false}, // n
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
        {"01", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCrypto::isValidPrivateKey(hex(c.key)), c.valid) << c.key;
        EXPECT_EQ(KeyCrypto::compressedPublicKey(hex(c.key)).has_value(), c.valid) << c.key;
    }
    // This is the WIF of key 1 with its last letter changed from `n` to `m`.
    EXPECT_EQ(KeyCrypto::fromWif("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWm"), std::nullopt) << "bad checksum";
}

TEST(Fortuna, IsAes256InCounterModeAndRekeysAfterEachRequest)
{
    Fortuna zero(QByteArray(32, '\0'));
    // AES-256 with the all-zero key of the all-zero block (counter 0).
    EXPECT_EQ(zero.generate(16).toHex(), "dc95c078a2408989ad48a21492842087");
    const QByteArray next = zero.generate(16);
    EXPECT_NE(next.toHex(), "dc95c078a2408989ad48a21492842087");

    Fortuna again(QByteArray(32, '\0'));
    // The first 16 bytes are drawn and dropped, to bring this generator to the point where `zero`
    // produced `next`. Requests of the same sizes are needed, because the key changes after each
    // one.
    again.generate(16);
    EXPECT_EQ(again.generate(16), next) << "the same seed gives the same stream";
    EXPECT_NE(Fortuna(Fortuna::systemSeed()).generate(32), Fortuna(Fortuna::systemSeed()).generate(32));
}

TEST(PasswordHash, SaltedSlowFormAndTheLegacyForm)
{
    // The iteration count is part of the stored text. `verify` is not given one, so it has to take
    // the 1000 from there.
    const QString stored = PasswordHash::create("correct horse", 1000);
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$1000$")) << stored.toStdString();
    // The same password gives another text each time, so stored values cannot be compared with
    // each other; only `verify` can tell whether a password fits.
    EXPECT_NE(PasswordHash::create("correct horse", 1000), stored) << "no salt";
    EXPECT_TRUE(PasswordHash::verify("correct horse", stored));
    EXPECT_FALSE(PasswordHash::verify("Correct horse", stored));
    EXPECT_FALSE(PasswordHash::isLegacy(stored));

    // SHA-256("abc")
    const QString legacy = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The older form is recognised by its shape alone, 64 hex digits without a scheme name or `$`.
    EXPECT_TRUE(PasswordHash::isLegacy(legacy));
    EXPECT_TRUE(PasswordHash::verify("abc", legacy));
    EXPECT_FALSE(PasswordHash::verify("abd", legacy));
    // Stored text that cannot be read counts as a mismatch and not as an error: nothing at all, a
    // count that is no number, an empty third field, an unknown scheme.
    for (const char* unreadable : {"", "pbkdf2-sha256$x$AAAA$AAAA", "pbkdf2-sha256$1000$$AAAA", "md5$1$a$b"})
        EXPECT_FALSE(PasswordHash::verify("abc", unreadable)) << unreadable;
    EXPECT_EQ(PasswordHash::kIterations, 600'000);
}
