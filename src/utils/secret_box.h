#pragma once

#include "utils/secret_bytes.h"

#include <QString>

#include <optional>

// A secret text sealed under a 32-byte key with XChaCha20-Poly1305, bound to a context
// (the identity's profile ID), so a sealed value moved to another record does not open:
//     "enc1$<nonce>$<sealed text>" (Base64 fields)
// The nonce's first 8 bytes are a check of the key (a keyed BLAKE2b of a fixed text), the
// other 16 random: a value that does not open tells whether it was sealed under this key
// (and so is damaged) or under another. Values sealed before the check have a random
// nonce throughout and tell nothing.
namespace SecretBox {

constexpr std::size_t kKeyBytes = 32;

bool isSealed(const QString& stored);
QString seal(const SecretBytes& key, const QString& plain, const QString& context);
// None when the key or context is not the one it was sealed with, or the value was
// altered; MinerError when it is not a sealed value at all.
std::optional<QString> open(const SecretBytes& key, const QString& sealed, const QString& context);
// Whether the value carries the check of `key`; false for a value that does not parse.
bool carriesCheckOf(const SecretBytes& key, const QString& sealed);

} // namespace SecretBox
