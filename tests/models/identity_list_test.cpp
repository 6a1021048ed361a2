// The stored identity list: how much room an identity takes in it, and what of a list
// that does not parse whole is read.
#include "models/identity_list.h"

#include "utils/miner_error.h"
#include "utils/secret_box.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QStringList namesOf(const QList<Identity>& identities)
{
    QStringList names;
    for (const Identity& identity : identities)
        names.append(identity.name);
    return names;
}

Identity imported(const QString& name, char digit)
{
    return Identity::importFromAddress(name, QString(40, QLatin1Char(digit)));
}

} // namespace

// The widest identity the app writes: generated, its key sealed, a 64-character name of
// three-byte characters, and every figure at its widest.
TEST(IdentityList, TheBoundHoldsTheDesignedNumberOfTheWidestIdentities)
{
    constexpr qint64 widest = std::numeric_limits<qint64>::min();
    const QString address(40, u'a');
    const Identity identity{.id = QString::number(std::numeric_limits<qint64>::max()), .name = QString(64, QChar(0x65E5)),
                            .privateKey = SecretBox::seal(SecretBytes::random(SecretBox::kKeyBytes), QString(52, u'K'), address),
                            .publicKey = QString(66, u'0'), .address = address, .createdAt = LocalDateTime::now(),
                            .isDefault = true, .isImported = false, .ownerId = address, .isDomain = true, .rps = widest,
                            .balance = widest, .height = widest, .generatedRPs = widest, .ownedProfilesNo = widest,
                            .nftSlots = widest, .durability = -1.2345678901234567e-300, .currentBlockHeight = widest,
                            .hasLoadedProfileInfo = true, .isLoadingProfileInfo = false, .notRegistered = true};
    const qsizetype share = IdentityList::encode({identity, identity}).size() - IdentityList::encode({identity}).size();
    EXPECT_LE(share, IdentityList::kWidestRecordBytes) << "a wider record needs a larger bound";
    EXPECT_GE(IdentityList::kMaxBytes, IdentityList::kDesignedIdentities * share);
}

TEST(IdentityList, AListThatDoesNotParseWholeGivesEveryWholeIdentityBeforeTheBreak)
{
    // Brackets, commas and escaped quotes inside the names must not be taken for the list's.
    const QList<Identity> stored{imported("First [x], {y}", '1'), imported("Second \"quoted\" \\", '2'),
                                 imported("Third", '3')};
    const QByteArray whole = IdentityList::encode(stored);
    const qsizetype second = whole.indexOf("},{") + 2;
    QByteArray brokenInside = whole;
    brokenInside.replace("\"address\":\"2222", "\"address\" \"2222");
    const struct {
        const char* what;
        QByteArray text;
        QStringList read;
        int unreadable;
    } cases[] = {
        {"cut inside the second", whole.left(second + 30), {"First [x], {y}"}, 1},
        {"cut right after the first", whole.left(second - 1), {"First [x], {y}"}, 1},
        {"cut after the first's comma", whole.left(second), {"First [x], {y}"}, 1},
        {"cut before the end", whole.chopped(1), namesOf(stored), 1},
        {"the second broken inside", brokenInside, {"First [x], {y}", "Third"}, 1},
        {"cut inside the first", whole.left(20), {}, 1},
        {"not a list", "{\"identities\":[]}", {}, 1},
        {"empty", "", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(IdentityList::parse(c.text), MinerError);
        const IdentityList::Salvaged salvaged = IdentityList::salvage(c.text);
        EXPECT_EQ(namesOf(salvaged.identities).join('|').toStdString(), c.read.join('|').toStdString());
        EXPECT_EQ(salvaged.unreadable, c.unreadable);
    }
    EXPECT_EQ(IdentityList::salvage(whole).identities, stored);
}
