// The hex decoders of the ticket: the strict one that fields go through, the lenient
// one for logged lengths, and the length-prefixed field they build.
#include "fuzz_support.h"

#include "utils/hash_utils.h"

#include <QtEndian>

#include <cstring>
#include <exception>

namespace {

// Compares code units with the ASCII ranges, so digits of other scripts, such as fullwidth ones,
// do not count as hex.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The yardstick the three checks below hold the decoders to. Empty text passes, and a "0x" prefix
// fails because x is no digit.
bool isStrictHex(QStringView text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const QChar c : text) {
        if (!isHexDigit(c))
            return false;
    }
    return true;
}

// The compact size the ticket puts in front of a field, read back.
quint64 readCompactSize(const QByteArray& bytes, qsizetype& used)
{
    const auto byte = [&bytes](qsizetype i) { return quint64(quint8(bytes.at(i))); };
    // Needs at least one byte; the width check below covers only what follows the marker.
    const quint8 first = quint8(bytes.at(0));
    const int width = first == 0xfd ? 2 : first == 0xfe ? 4 : first == 0xff ? 8 : 0;
    if (width == 0) {
        used = 1;
        return first;
    }
    Fuzz::check(bytes.size() >= 1 + width, "compact size shorter than its marker says");
    quint64 value = 0;
    // The bytes after the marker are little-endian, so the loop starts at the last one: fd 2c 01
    // gives 0x01, then 0x012c, which is 300.
    for (int i = width; i >= 1; --i)
        value = value << 8 | byte(i);
    used = 1 + width;
    return value;
}

// A failed check aborts instead of throwing, so the catch sees only the decoder's own refusal.
void checkStrict(const QString& text)
{
    const bool valid = isStrictHex(text);
    try {
        const QByteArray decoded = HashUtils::decodeHex(text);
        Fuzz::check(valid, "decodeHex accepted text that is not hex");
        Fuzz::check(decoded.size() * 2 == text.size(), "decodeHex gave the wrong number of bytes");
        Fuzz::check(HashUtils::bytesToHexString(decoded) == text.toLower(), "decoded hex does not encode back");
        // Qt's decoder skips characters that are not hex, so this comparison means something only
        // once the text is known to be valid.
        Fuzz::check(decoded == QByteArray::fromHex(text.toLatin1()), "decodeHex disagrees with Qt's decoder");
    } catch (const std::exception&) {
        Fuzz::check(!valid, "decodeHex refused valid hex");
    }
}

void checkField(const QString& text)
{
    // Drops one leading lower-case "0x" only: "0Xab" and "0x0xab" keep an x and must be refused.
    const QStringView digits = text.startsWith(u"0x") ? QStringView(text).mid(2) : QStringView(text);
    const bool valid = isStrictHex(digits);
    try {
        const QByteArray field = HashUtils::serializeHexStrings(text);
        Fuzz::check(valid, "serializeHexStrings accepted text that is not hex");
        qsizetype used = 0;
        const quint64 length = readCompactSize(field, used);
        Fuzz::check(length == quint64(digits.size() / 2), "field length prefix is wrong");
        Fuzz::check(HashUtils::writeCompactSize(length) == field.left(used), "field prefix is not the compact size");
        Fuzz::check(field.mid(used) == HashUtils::decodeHex(digits), "field bytes are not the decoded hex");
    } catch (const std::exception&) {
        Fuzz::check(!valid, "serializeHexStrings refused valid hex");
    }
}

void checkLenient(const QString& text)
{
    QString clean = text;
    // Every "0x" goes, not just a leading one, so "a0xb" becomes "ab".
    clean.remove(QStringLiteral("0x"));
    const bool valid = isStrictHex(clean.size() % 2 ? QLatin1Char('0') + clean : clean);
    try {
        const QByteArray decoded = HashUtils::hexToBytes(text);
        Fuzz::check(valid, "hexToBytes accepted text that is not hex");
        // Rounds up for the padding zero: "abc" is read as "0abc" and gives (3 + 1) / 2 = 2 bytes.
        Fuzz::check(decoded.size() == (clean.size() + 1) / 2, "hexToBytes gave the wrong number of bytes");
    } catch (const std::exception&) {
        Fuzz::check(!valid, "hexToBytes refused hex it should pad");
    }
}

void checkAll(const QString& text)
{
    checkStrict(text);
    checkField(text);
    checkLenient(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    // Text reaches the decoders from JSON (UTF-8) and from QStrings of any content.
    checkAll(QString::fromUtf8(input));
    checkAll(QString::fromLatin1(input));
    // Raw code units can hold lone surrogates, which the UTF-8 route cannot produce. An odd last
    // byte is dropped: 5 bytes make 2 units, and the copy fills both.
    QString utf16(input.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), input.constData(), size_t(utf16.size()) * sizeof(QChar));
    checkAll(utf16);

    // Reading a quint64 takes 8 bytes; a shorter input stands in with its size, 0 to 7.
    const quint64 count = size >= 8 ? qFromLittleEndian<quint64>(data) : quint64(size);
    qsizetype used = 0;
    const QByteArray prefix = HashUtils::writeCompactSize(count);
    Fuzz::check(readCompactSize(prefix, used) == count && used == prefix.size(), "compact size does not read back");
    return 0;
}
