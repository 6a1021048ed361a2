#pragma once

#include <QString>

// Stored password hashes: PBKDF2-HMAC-SHA256 with a random 16-byte salt, written as
// "pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>". An older stored form,
// the bare SHA-256 of the password as 64 lower-case hex digits, still verifies.
// Both are slow on purpose (the PBKDF2 form) or quick (the old one): callers keep
// them off the UI thread.
namespace PasswordHash {

constexpr int kIterations = 600'000;

QString create(const QString& password, int iterations = kIterations);
// Compares in constant time; an unreadable stored text never matches.
bool verify(const QString& password, const QString& stored);
// The old unsalted form, to be replaced once the password is known again.
bool isLegacy(const QString& stored);

} // namespace PasswordHash
