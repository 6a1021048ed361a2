#pragma once

#include "utils/secret_bytes.h"

#include <QString>

#include <optional>

// Password-based custody of a key: Argon2id stretches the password into a key-encryption
// key, which seals the key with XChaCha20-Poly1305. The stored text records its version,
// the KDF's cost and salt, so a stored value keeps opening after the defaults change:
//     "mk1$argon2id$<ops>$<memory bytes>$<salt>$<nonce>$<sealed key>" (Base64 fields)
// A wrong password fails the seal's authentication: the stored value is its own check.
namespace KeyWrap {

struct Cost {
    unsigned long long ops;
    std::size_t memoryBytes;
};

// Three passes over 128 MiB: about half a second on the 2-core build machine (BM_Unlock in
// bench/identity_bench.cpp), within the 0.3–1 s a person waits once a run.
constexpr Cost kDefaultCost{3, std::size_t(128) << 20};

// The cost new values are made with: kDefaultCost unless a test lowered it.
Cost cost();
void setCost(Cost cost);

bool isWrapped(const QString& stored);
// Slow on purpose (the KDF): keep both off the UI thread.
QString wrap(const SecretBytes& key, const QString& password);
// None for a wrong password; MinerError for a value that is not a wrapped key (or asks
// for a cost beyond what this program will spend).
std::optional<SecretBytes> unwrap(const QString& stored, const QString& password);

} // namespace KeyWrap
