#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Base58 with the Bitcoin alphabet "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz":
// the bytes as one big-endian number in base 58, each leading zero byte written as "1".
namespace Base58 {

QString encode(const QByteArray& bytes);
// None for a character outside the alphabet.
std::optional<QByteArray> decode(const QString& text);

} // namespace Base58
