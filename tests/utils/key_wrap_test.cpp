#include "utils/key_wrap.h"
#include "utils/miner_error.h"
#include "utils/secret_box.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString base64Of(const SecretBytes& key)
{
    return QString::fromLatin1(key.toByteArray().toBase64());
}

// Each stored field altered in turn must not open (or must be refused as malformed).
QString altered(const QString& stored, int field)
{
    QStringList parts = stored.split(u'$');
    QByteArray bytes = QByteArray::fromBase64(parts[field].toLatin1());
    if (bytes.isEmpty())
        parts[field] += u'1';
    else {
        bytes[0] = char(bytes[0] ^ 0x01);
        parts[field] = QString::fromLatin1(bytes.toBase64());
    }
    return parts.join(u'$');
}

} // namespace

TEST(KeyWrap, OpensOnlyWithThePasswordItWasMadeWithAndRecordsItsCost)
{
    const SecretBytes key = SecretBytes::random(32);
    const QString stored = KeyWrap::wrap(key, QStringLiteral("pässword"));
    EXPECT_TRUE(KeyWrap::isWrapped(stored));
    const KeyWrap::Cost cost = KeyWrap::cost();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("mk1$argon2id$%1$%2$").arg(cost.ops).arg(cost.memoryBytes)))
        << stored.toStdString();
    EXPECT_FALSE(stored.contains(base64Of(key)));

    const std::optional<SecretBytes> opened = KeyWrap::unwrap(stored, QStringLiteral("pässword"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->toByteArray(), key.toByteArray());
    for (const QString& wrong : {QStringLiteral("Pässword"), QStringLiteral("password"), QString()})
        EXPECT_FALSE(KeyWrap::unwrap(stored, wrong)) << wrong.toStdString();
    EXPECT_NE(KeyWrap::wrap(key, QStringLiteral("pässword")), stored) << "salt and nonce are drawn anew";
}

TEST(KeyWrap, AnAlteredOrForeignValueNeverOpens)
{
    const SecretBytes key = SecretBytes::random(32);
    const QString stored = KeyWrap::wrap(key, QStringLiteral("pw"));
    // Salt, nonce and sealed key altered: authentication fails, as for a wrong password.
    for (int field : {4, 5, 6})
        EXPECT_FALSE(KeyWrap::unwrap(altered(stored, field), QStringLiteral("pw"))) << field;
    QStringList parts = stored.split(u'$');
    parts[2] = QStringLiteral("99");
    EXPECT_THROW(KeyWrap::unwrap(parts.join(u'$'), QStringLiteral("pw")), MinerError) << "a cost beyond the cap";
    parts = stored.split(u'$');
    parts[3] = QString::number(std::size_t(64) << 30);
    EXPECT_THROW(KeyWrap::unwrap(parts.join(u'$'), QStringLiteral("pw")), MinerError) << "64 GB of memory";
    for (const QString& foreign : {QStringLiteral("pbkdf2-sha256$1$abc$def"), QStringLiteral("mk1$argon2id$1$2"),
                                   QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")})
        EXPECT_THROW(KeyWrap::unwrap(foreign, QStringLiteral("pw")), MinerError) << foreign.toStdString();
}

TEST(KeyWrap, TheDefaultCostIsTheOneRecorded)
{
    const KeyWrap::Cost lowered = KeyWrap::cost();
    KeyWrap::setCost(KeyWrap::kDefaultCost);
    const SecretBytes key = SecretBytes::random(32);
    const QString stored = KeyWrap::wrap(key, QStringLiteral("pw"));
    KeyWrap::setCost(lowered);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("mk1$argon2id$3$134217728$"))) << stored.toStdString();
    const std::optional<SecretBytes> opened = KeyWrap::unwrap(stored, QStringLiteral("pw"));
    ASSERT_TRUE(opened) << "a value keeps opening with the cost it records";
    EXPECT_EQ(opened->toByteArray(), key.toByteArray());
}

TEST(SecretBox, SealsUnderTheKeyAndContextAndNothingElseOpensIt)
{
    const SecretBytes key = SecretBytes::random(SecretBox::kKeyBytes);
    const QString wif = QStringLiteral("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn");
    const QString context = QStringLiteral("751e76e8199196d454941c45d1b3a323f1433bd6");
    const QString sealed = SecretBox::seal(key, wif, context);
    EXPECT_TRUE(SecretBox::isSealed(sealed));
    EXPECT_FALSE(SecretBox::isSealed(wif));
    EXPECT_FALSE(sealed.contains(wif));
    EXPECT_EQ(SecretBox::open(key, sealed, context), wif);
    EXPECT_NE(SecretBox::seal(key, wif, context), sealed) << "a fresh nonce each time";

    EXPECT_EQ(SecretBox::open(SecretBytes::random(SecretBox::kKeyBytes), sealed, context), std::nullopt);
    EXPECT_EQ(SecretBox::open(key, sealed, context.toUpper()), std::nullopt) << "moved to another record";
    for (int field : {1, 2})
        EXPECT_EQ(SecretBox::open(key, altered(sealed, field), context), std::nullopt) << field;
    for (const QString& foreign : {wif, QStringLiteral("enc1$"), QStringLiteral("enc1$AAAA$AAAA")})
        EXPECT_THROW(SecretBox::open(key, foreign, context), MinerError) << foreign.toStdString();
    EXPECT_THROW(SecretBox::seal(SecretBytes::random(16), wif, context), MinerError);
}

// A value that does not open says whether this key sealed it (the value is damaged) or
// another did.
TEST(SecretBox, AValueThatDoesNotOpenTellsADamagedValueFromAnotherKey)
{
    const SecretBytes key = SecretBytes::random(SecretBox::kKeyBytes);
    const SecretBytes other = SecretBytes::random(SecretBox::kKeyBytes);
    const QString context = QStringLiteral("751e76e8199196d454941c45d1b3a323f1433bd6");
    const QString sealed = SecretBox::seal(key, QStringLiteral("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn"), context);
    EXPECT_TRUE(SecretBox::carriesCheckOf(key, sealed));
    EXPECT_FALSE(SecretBox::carriesCheckOf(other, sealed));
    const QString damaged = altered(sealed, 2);
    ASSERT_EQ(SecretBox::open(key, damaged, context), std::nullopt);
    EXPECT_TRUE(SecretBox::carriesCheckOf(key, damaged));
    EXPECT_NE(SecretBox::seal(key, QStringLiteral("x"), context).section('$', 1, 1), sealed.section('$', 1, 1))
        << "the nonce's random part";
    for (const QString& foreign : {QStringLiteral("KwDi"), QStringLiteral("enc1$"), QStringLiteral("enc1$AAAA$AAAA")})
        EXPECT_FALSE(SecretBox::carriesCheckOf(key, foreign)) << foreign.toStdString();
}
