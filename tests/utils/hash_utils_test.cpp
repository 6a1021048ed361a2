/*
 * Pins down the bytes of a serialised ticket and the hash made from them, so that a change of
 * format shows up. Expected values are written out as hex or, for the hash, computed with OpenSSL
 * directly. Two hex decoders are told apart: the strict one behind ticket fields throws on
 * malformed text, the lenient `hexToBytes` repairs some of it. Integer fields are little-endian
 * and keep only their low bytes.
 */
#include "support/log_capture.h"
#include "utils/byte_extensions.h"
#include "utils/hash_utils.h"
#include "utils/miner_error.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>

namespace {

// The worked example: content abcd, leader 01, height 300, owner ff, reward 1,
// timestamp 999, nonce 7.
const QString kExampleHex = QStringLiteral("02abcd01012c01000001ff01e703000007000000");

// Computes the expected hash without HashUtils, so an error there cannot hide in both values:
// SHA-256 applied twice, then the 32 bytes reversed.
QByteArray independentTicketHash(const QByteArray& bytes)
{
    unsigned char first[SHA256_DIGEST_LENGTH];
    unsigned char second[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), first);
    SHA256(first, sizeof first, second);
    std::reverse(std::begin(second), std::end(second));
    return QByteArray(reinterpret_cast<const char*>(second), sizeof second);
}

} // namespace

TEST(HashUtils, WorkedExampleSerialisesToTwentyBytesAndHashesAsDoubleSha)
{
    // The sizes add up as content 3, leader 2, height 4, owner 2, reward 1, timestamp 4 and nonce
    // 4, which makes 20; each hex field includes a length byte. Height 300 is 0x012c and becomes
    // `2c010000`, timestamp 999 is 0x03e7 and becomes `e7030000`.
    const QByteArray bytes = HashUtils::serializeTicket("0xabcd", "01", 300, "ff", 1, 999, 7);
    EXPECT_EQ(bytes.size(), 20);
    EXPECT_EQ(HashUtils::bytesToHexString(bytes), kExampleHex);

    const QString hash = HashUtils::createTicket("0xabcd", "01", 300, "ff", 1, 999, 7);
    EXPECT_EQ(hash, QString::fromLatin1(independentTicketHash(bytes).toHex()));
    EXPECT_EQ(hash.size(), 64);
}

TEST(HashUtils, TicketHexLogsItsParametersAndFieldLengths)
{
    LogCapture log;
    const QString hex = HashUtils::ticketToHex("0xabcd", "01", 300, "ff", 1, 999, 7);
    EXPECT_EQ(hex, kExampleHex);
    // The log shows the fields as they were passed, prefix included, but the lengths count decoded
    // bytes: `0xabcd` is 2.
    EXPECT_EQ(log.lines(), QStringList({
                               "🔄 Converting ticket to hex with parameters:",
                               "  Content: 0xabcd",
                               "  Leader: 01",
                               "  Height: 300",
                               "  Owner: ff",
                               "  Reward Type: 1",
                               "  Timestamp: 999",
                               "  Nonce: 7",
                               "  Content bytes length: 2",
                               "  Leader bytes length: 1",
                               "  Owner bytes length: 1",
                               "  Generated ticket hex: " + kExampleHex,
                           }));
}

TEST(HashUtils, CompactSizeThresholds)
{
    // Each pair sits on either side of a change in width. Up to 252 the count is a single byte;
    // above that a marker `fd`, `fe` or `ff` announces 2, 4 or 8 little-endian bytes.
    const struct {
        quint64 count;
        const char* hex;
    } cases[] = {
        {0, "00"},
        {252, "fc"},
        {253, "fdfd00"},
        {65535, "fdffff"},
        {65536, "fe00000100"},
        {4294967295ULL, "feffffffff"},
        {4294967296ULL, "ff0000000001000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashUtils::writeCompactSize(c.count).toHex(), QByteArray(c.hex)) << c.count;
}

TEST(HashUtils, HexFieldsSerialise)
{
    // An empty field still takes one byte, its length 0, so the fields after it can be found.
    EXPECT_EQ(HashUtils::serializeHexStrings(""), QByteArray(1, 0));
    EXPECT_EQ(HashUtils::serializeHexStrings("0x"), QByteArray(1, 0));
    EXPECT_EQ(HashUtils::serializeHexStrings("0xAB"), HashUtils::serializeHexStrings("ab"));
    EXPECT_EQ(HashUtils::serializeHexStrings("AbCd").toHex(), QByteArray("02abcd"));
    EXPECT_EQ(HashUtils::serializeHexStrings(QString(252 * 2, u'a')).left(1).toHex(),
              QByteArray("fc"));
    // 253 bytes no longer fit the one-byte length: 3 bytes of length and 253 of data make 256.
    const QByteArray big = HashUtils::serializeHexStrings(QString(253 * 2, u'a'));
    EXPECT_EQ(big.left(3).toHex(), QByteArray("fdfd00"));
    EXPECT_EQ(big.size(), 256);
    // Only one leading prefix is removed; the rest must be plain hex.
    EXPECT_THROW(HashUtils::serializeHexStrings("0x0x"), MinerError);
}

TEST(HashUtils, MalformedHexFieldsFail)
{
    // Covers odd lengths, letters that are not hex, a prefix in the middle, a space, and
    // full-width letters that look like `f` but are not ASCII.
    for (const char* bad : {"abc", "0xabc", "zz", "ab0x12", "12 4", "ｆｆ"}) {
        EXPECT_THROW(HashUtils::serializeHexStrings(QString::fromUtf8(bad)), MinerError) << bad;
        EXPECT_THROW(HashUtils::createTicket(QString::fromUtf8(bad), "01", 1, "ff", 0, 0, 0),
                     MinerError)
            << bad;
    }
    EXPECT_THROW(HashUtils::ticketToHex("01", "01", 1, "f", 0, 0, 0), MinerError);
}

TEST(HashUtils, LenientDecoderDropsEveryPrefixAndPadsOddLengths)
{
    // The strict decoder refuses both of these inputs. Here the inner `0x` is dropped, and the odd
    // `abc` gets a zero in front, giving `0abc`.
    EXPECT_EQ(HashUtils::hexToBytes("ab0x12").toHex(), QByteArray("ab12"));
    EXPECT_EQ(HashUtils::hexToBytes("0xabc").toHex(), QByteArray("0abc"));
    EXPECT_EQ(HashUtils::hexToBytes("").size(), 0);
    EXPECT_THROW(HashUtils::hexToBytes("zz"), MinerError);
}

TEST(HashUtils, IntegerFieldsKeepTheirLowBytes)
{
    const auto hexOf = [](qint64 nonce, qint64 reward, qint64 height) {
        return HashUtils::bytesToHexString(
            HashUtils::serializeTicket("", "", height, "", reward, 0, nonce));
    };
    // 4294967296 is 2^32, whose low four bytes are all zero, so it serialises like nonce 0. In the
    // same way reward 256 leaves 0 in its single byte.
    EXPECT_EQ(hexOf(4294967296LL, 1, 1), hexOf(0, 1, 1));
    EXPECT_EQ(hexOf(5, 256, 1), hexOf(5, 0, 1));
    // `mid(2, 4)` skips the length bytes of the empty content and leader to reach the height.
    EXPECT_EQ(HashUtils::serializeTicket("", "", -1, "", 0, 0, 0).mid(2, 4).toHex(),
              QByteArray("ffffffff"));
    EXPECT_EQ(IntToBytes::toBytes(0x0102030405060708LL, 8).toHex(), QByteArray("0807060504030201"));
    EXPECT_EQ(IntToBytes::toBytes(-2, 2).toHex(), QByteArray("feff"));
}

TEST(HashUtils, InvalidIntegerWidthIsAnArgumentError)
{
    for (int size : {0, 3, 5, 16}) {
        try {
            IntToBytes::toBytes(1, size);
            // Reached only if no exception was thrown; without it a width that is wrongly accepted
            // would pass unnoticed.
            FAIL() << "size " << size << " was accepted";
        } catch (const MinerError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid size: %1").arg(size));
        }
    }
}

TEST(HashUtils, OutputIsLowerCaseWhateverTheInputCase)
{
    const QString upper = HashUtils::ticketToHex("0xABCD", "0A", 1, "FF", 1, 1, 1);
    EXPECT_EQ(upper, HashUtils::ticketToHex("abcd", "0a", 1, "ff", 1, 1, 1));
    EXPECT_EQ(upper, upper.toLower());
    EXPECT_EQ(upper.size() % 2, 0);
}

TEST(HashUtils, DifficultyIsALeadingZeroPrefix)
{
    // Three zeros and then `a`: difficulty 3 is met and 4 is not.
    const QString hash = QStringLiteral("000a") + QString(60, u'f');
    EXPECT_TRUE(HashUtils::meetsDifficulty(hash, -1));
    EXPECT_TRUE(HashUtils::meetsDifficulty(hash, 0));
    EXPECT_TRUE(HashUtils::meetsDifficulty(hash, 3));
    EXPECT_FALSE(HashUtils::meetsDifficulty(hash, 4));
    EXPECT_TRUE(HashUtils::meetsDifficulty(QString(64, u'0'), 64));
    // Even a hash of zeros has only 64 digits, so 65 cannot be met.
    EXPECT_FALSE(HashUtils::meetsDifficulty(QString(64, u'0'), 65));
}
