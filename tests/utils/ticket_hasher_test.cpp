/*
 * Checks TicketHasher against the reference functions in HashUtils, for the hash and for the
 * difficulty verdict. A hasher is built once from the fixed fields and then asked for digests by
 * timestamp and nonce, singly or in pairs. hashText turns a digest into the text the reference
 * returns, while meetsDifficulty judges the digest itself and must agree with the reference's
 * reading of that text. Fields that are not whole hex bytes are refused by the constructor.
 */
#include "support/sha256_backend_test.h"
#include "utils/hash_utils.h"
#include "utils/miner_error.h"
#include "utils/ticket_hasher.h"

#include <QStringList>

#include <string>

#include <gtest/gtest.h>

namespace {

QString hexOfBytes(int count, char fill)
{
    // Two digits make a byte, so count is the decoded length.
    return QString(count * 2, QChar::fromLatin1(fill));
}

struct Fields {
    const char* name;
    QString content, leader, owner;
};

class TicketHasherBackend : public Sha256BackendTest {};

} // namespace

// The prefix lengths straddle the 64-byte block edge (and the padding edge at 55/56),
// so the kept midstate and the one- and two-block tails are all exercised. Each nonce
// is hashed alone and in a pair with the next one.
TEST_P(TicketHasherBackend, AgreesWithTheReferenceHashAcrossFieldLengthsAndTimes)
{
    const Fields cases[] = {
        {"empty fields", "", "", ""},
        {"worked example", "0xabcd", "01", "ff"},
        {"typical profile ids", hexOfBytes(32, 'a'), hexOfBytes(20, 'b'), hexOfBytes(20, 'c')},
        {"upper case with prefix", "0x" + hexOfBytes(32, 'A'), "0xDEADBEEF", hexOfBytes(20, 'F')},
        {"253-byte content", hexOfBytes(253, '7'), hexOfBytes(20, '1'), hexOfBytes(20, '2')},
        {"long leader and owner", "", hexOfBytes(100, '3'), hexOfBytes(300, '4')},
    };
    // Values past 32 bits are included because a shortened one would go unnoticed otherwise:
    // 4'294'967'296 + 5 would be hashed as 5.
    const qint64 timestamps[] = {0, 999, 1'700'000'000, 4'294'967'296LL + 5, -1};
    const qint64 nonces[] = {0, 7, 2'147'483'647, 4'294'967'297LL, -2};
    for (const Fields& f : cases) {
        // Growing the content one byte at a time for 70 steps takes the total length through every
        // position in a 64-byte block, whatever length the case began with.
        for (int extra = 0; extra < 70; ++extra) {
            const QString content = f.content + hexOfBytes(extra, '5');
            // One hasher serves all five timestamps, so nothing it keeps from one may show in the
            // digests of the next.
            TicketHasher hasher(content, f.leader, 812'345, f.owner, 1, GetParam());
            ASSERT_EQ(hasher.backend(), GetParam());
            for (qint64 ts : timestamps) {
                QStringList expected;
                for (qint64 nonce : nonces)
                    expected << HashUtils::createTicket(content, f.leader, 812'345, f.owner, 1,
                                                        ts, nonce);
                for (qsizetype i = 0; i < expected.size(); ++i) {
                    // The last nonce is paired with the first, so each one is hashed in both
                    // lanes.
                    const qsizetype next = (i + 1) % expected.size();
                    const auto single = hasher.digest(ts, nonces[i]);
                    const auto pair = hasher.digest2(ts, nonces[i], nonces[next]);
                    const std::string where =
                        QStringLiteral("%1 +%2 bytes, ts %3, nonce %4")
                            .arg(f.name).arg(extra).arg(ts).arg(nonces[i]).toStdString();
                    ASSERT_EQ(TicketHasher::hashText(single), expected[i]) << where;
                    ASSERT_EQ(TicketHasher::hashText(pair[0]), expected[i]) << where;
                    ASSERT_EQ(TicketHasher::hashText(pair[1]), expected[next]) << where;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, TicketHasherBackend, allSha256Backends(), sha256BackendName);

TEST(TicketHasher, DifficultyVerdictMatchesTheHashText)
{
    TicketHasher hasher("abcd", "01", 300, "ff", 1);
    int agreedOnZeros = 0;
    for (qint64 nonce = 0; nonce < 5000; ++nonce) {
        const auto digest = hasher.digest(999, nonce);
        const QString text = TicketHasher::hashText(digest);
        // A hash text has 64 digits: 64 is the highest difficulty that can be met, 65 lies past it
        // and -1 below the range.
        for (int d : {-1, 0, 1, 2, 3, 4, 64, 65}) {
            ASSERT_EQ(TicketHasher::meetsDifficulty(digest, d), HashUtils::meetsDifficulty(text, d))
                << text.toStdString() << " difficulty " << d;
        }
        // Two leading zeros turn up about once in 256 hashes, so some 20 of the 5,000 should
        // count.
        agreedOnZeros += HashUtils::meetsDifficulty(text, 2);
    }
    EXPECT_GT(agreedOnZeros, 0) << "no hash with two leading zeros: the verdict went untested";

    TicketHasher::Digest zeros{};
    EXPECT_TRUE(TicketHasher::meetsDifficulty(zeros, 64));
    EXPECT_FALSE(TicketHasher::meetsDifficulty(zeros, 65));
    TicketHasher::Digest oddEdge{};
    // The text starts from the last byte: byte 31 gives "00" and byte 30 gives "10". An odd
    // difficulty ends in the middle of a byte, so 3 depends on the high half of byte 30, which is
    // 1.
    oddEdge[30] = 0x10; // hash text "0010...": two zeros, not three
    EXPECT_TRUE(TicketHasher::meetsDifficulty(oddEdge, 2));
    EXPECT_FALSE(TicketHasher::meetsDifficulty(oddEdge, 3));
}

TEST(TicketHasher, RejectsFieldsThatDoNotDecode)
{
    // An odd number of digits, letters outside hex and a lone digit, in content, leader and owner
    // in turn. An empty field is no error, as the first case above shows.
    EXPECT_THROW(TicketHasher("abc", "01", 1, "ff", 1), MinerError);
    EXPECT_THROW(TicketHasher("ab", "zz", 1, "ff", 1), MinerError);
    EXPECT_THROW(TicketHasher("ab", "01", 1, "f", 1), MinerError);
}
