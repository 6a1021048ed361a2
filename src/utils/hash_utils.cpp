/*
 * Builds the ticket's byte form and derives its hash or hex text from it. createTicket and
 * ticketToHex share serializeTicket, so what is hashed and what is sent have the same layout. Hex
 * fields go through the strict decoder there, and a malformed one throws MinerError instead of
 * changing the ticket. The lenient decoder serves only the logged lengths.
 */
#include "utils/hash_utils.h"

#include "utils/byte_extensions.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

// Gives -1 for anything but ASCII hex digits; comparing code units keeps out digits of other
// scripts.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QStringView withoutLeadingPrefix(QStringView hex)
{
    // Only a lower-case "0x" at the very start is dropped; a second one stays and makes decodeHex
    // fail on its "x".
    return hex.startsWith(u"0x") ? hex.mid(2) : hex;
}

} // namespace

QString HashUtils::createTicket(const QString& content, const QString& leader, qint64 height,
                                const QString& owner, qint64 rewardType, qint64 timestamp,
                                qint64 nonce)
{
    return bytesToHexString(
        doubleSha256(serializeTicket(content, leader, height, owner, rewardType, timestamp, nonce)));
}

QString HashUtils::ticketToHex(const QString& content, const QString& leader, qint64 height,
                               const QString& owner, qint64 rewardType, qint64 timestamp,
                               qint64 nonce)
{
    logLine(QStringLiteral("🔄 Converting ticket to hex with parameters:"));
    logLine(QStringLiteral("  Content: %1").arg(content));
    logLine(QStringLiteral("  Leader: %1").arg(leader));
    logLine(QStringLiteral("  Height: %1").arg(height));
    logLine(QStringLiteral("  Owner: %1").arg(owner));
    logLine(QStringLiteral("  Reward Type: %1").arg(rewardType));
    logLine(QStringLiteral("  Timestamp: %1").arg(timestamp));
    logLine(QStringLiteral("  Nonce: %1").arg(nonce));
    // These lengths come from the lenient decoder, so a field "abc" is logged as 2 bytes and then
    // refused by the strict serialisation below. Text that is not hex at all already throws here.
    logLine(QStringLiteral("  Content bytes length: %1").arg(hexToBytes(content).size()));
    logLine(QStringLiteral("  Leader bytes length: %1").arg(hexToBytes(leader).size()));
    logLine(QStringLiteral("  Owner bytes length: %1").arg(hexToBytes(owner).size()));
    const QString hex = bytesToHexString(
        serializeTicket(content, leader, height, owner, rewardType, timestamp, nonce));
    logLine(QStringLiteral("  Generated ticket hex: %1").arg(hex));
    return hex;
}

QByteArray HashUtils::serializeTicket(const QString& content, const QString& leader, qint64 height,
                                      const QString& owner, qint64 rewardType, qint64 timestamp,
                                      qint64 nonce)
{
    // The order and widths of the fields are the format, and any change alters every hash. The
    // three hex fields carry their own length; the numbers take 13 bytes in all. Height, timestamp
    // and nonce keep their low 32 bits and the reward type its low 8, so -1 there is the byte FF.
    QByteArray out = serializeHexStrings(content);
    out += serializeHexStrings(leader);
    IntToBytes::appendLittleEndian(out, quint64(height), 4);
    out += serializeHexStrings(owner);
    IntToBytes::appendLittleEndian(out, quint64(rewardType), 1);
    IntToBytes::appendLittleEndian(out, quint64(timestamp), 4);
    IntToBytes::appendLittleEndian(out, quint64(nonce), 4);
    return out;
}

QByteArray HashUtils::serializeHexStrings(const QString& hex)
{
    const QByteArray bytes = decodeHex(withoutLeadingPrefix(hex));
    return writeCompactSize(quint64(bytes.size())) + bytes;
}

QByteArray HashUtils::writeCompactSize(quint64 count)
{
    QByteArray out;
    // Values up to 252 are their own single byte, because FD, FE and FF announce a 2, 4 or 8 byte
    // count. So 252 is FC, while 253 is FD FD 00.
    if (count <= 252) {
        out.append(char(count));
    } else if (count <= 0xffff) {
        out.append(char(0xfd));
        IntToBytes::appendLittleEndian(out, count, 2);
    } else if (count <= 0xffffffffULL) {
        out.append(char(0xfe));
        IntToBytes::appendLittleEndian(out, count, 4);
    } else {
        out.append(char(0xff));
        IntToBytes::appendLittleEndian(out, count, 8);
    }
    return out;
}

QByteArray HashUtils::decodeHex(QStringView hex)
{
    // The loop reads digits in pairs, so an odd length must be refused first or the last read
    // would pass the end.
    if (hex.size() % 2 != 0)
        throw MinerError(QStringLiteral("Invalid hexadecimal text: odd number of digits (%1)")
                             .arg(hex.size()));
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            // The leftmost bad digit of the pair is reported, counted from zero in the text as
            // passed in, after any prefix has been removed.
            const qsizetype at = high < 0 ? i : i + 1;
            throw MinerError(QStringLiteral("Invalid hexadecimal character '%1' at position %2")
                                 .arg(hex[at])
                                 .arg(at));
        }
        out[i / 2] = char(high << 4 | low);
    }
    return out;
}

QByteArray HashUtils::hexToBytes(const QString& hex)
{
    QString clean = hex;
    clean.remove(QStringLiteral("0x"));
    // Padding comes after the prefixes are gone, so the zero lands before the first real digit:
    // "0xabc" becomes "0abc", two bytes.
    if (clean.size() % 2 != 0)
        clean.prepend(u'0');
    return decodeHex(clean);
}

QString HashUtils::bytesToHexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray HashUtils::doubleSha256(const QByteArray& bytes)
{
    const QByteArray once = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // The reversal puts the digest's last byte first, so the leading zeros that meetsDifficulty
    // counts are those at the end of the raw digest.
    return reverseBytes(QCryptographicHash::hash(once, QCryptographicHash::Sha256));
}

QByteArray HashUtils::reverseBytes(const QByteArray& bytes)
{
    QByteArray out = bytes;
    std::reverse(out.begin(), out.end());
    return out;
}

qint64 HashUtils::parseRewardType(const QString& text)
{
    bool ok = false;
    // Accepts any value that fits qint64, negatives included; the cut to one byte happens in
    // serializeTicket.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        throw MinerError(QStringLiteral("Invalid reward type: %1").arg(text));
    return value;
}

bool HashUtils::meetsDifficulty(const QString& hash, int difficulty)
{
    if (difficulty <= 0)
        return true;
    // This must precede the scan, which would otherwise run past the end of a short hash. A hash
    // starting "00a" meets 2 but not 3.
    if (difficulty > hash.size())
        return false;
    return std::all_of(hash.begin(), hash.begin() + difficulty, [](QChar c) { return c == u'0'; });
}
