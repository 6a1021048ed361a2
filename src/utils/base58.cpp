/*
 * Converts between bytes and Base58 text by long multiplication on digit lists held least
 * significant first. Leading zeros have no weight in a number, so both directions count them apart
 * and put them back at the front.
 */
#include "utils/base58.h"

#include <vector>

namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

int digitOf(QChar c)
{
    for (int i = 0; i < 58; ++i) {
        if (c == QLatin1Char(kAlphabet[i]))
            return i;
    }
    return -1;
}

} // namespace

namespace Base58 {

QString encode(const QByteArray& bytes)
{
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // Base-58 digits, least significant first, built by long multiplication.
    std::vector<int> digits;
    // Each byte multiplies the number so far by 256 and adds itself. Bytes 00 01 00 give one zero,
    // then digits 24 and 4, written "15R".
    for (qsizetype i = zeros; i < bytes.size(); ++i) {
        int carry = static_cast<unsigned char>(bytes[i]);
        for (int& digit : digits) {
            carry += digit * 256;
            digit = carry % 58;
            carry /= 58;
        }
        for (; carry > 0; carry /= 58)
            digits.push_back(carry % 58);
    }
    QString text(zeros, QLatin1Char('1'));
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        text += QLatin1Char(kAlphabet[*it]);
    return text;
}

std::optional<QByteArray> decode(const QString& text)
{
    qsizetype ones = 0;
    while (ones < text.size() && text[ones] == u'1')
        ++ones;
    // Bytes, least significant first.
    std::vector<int> bytes;
    for (qsizetype i = ones; i < text.size(); ++i) {
        int carry = digitOf(text[i]);
        if (carry < 0)
            return std::nullopt;
        for (int& byte : bytes) {
            carry += byte * 58;
            byte = carry & 0xff;
            carry >>= 8;
        }
        // What is left of the carry becomes new high bytes, so the list never ends in a zero byte.
        for (; carry > 0; carry >>= 8)
            bytes.push_back(carry & 0xff);
    }
    QByteArray out(ones, '\0');
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        out.append(char(*it));
    return out;
}

} // namespace Base58
