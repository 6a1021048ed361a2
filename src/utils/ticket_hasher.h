#pragma once

#include "utils/sha256_compressor.h"

#include <QString>

#include <array>
#include <cstdint>

// The worker's fast path to the ticket hash. Everything but the timestamp and nonce is
// serialised once per job, the SHA-256 state after the constant 64-byte blocks is kept,
// and an attempt only compresses the remaining block(s) and the second pass. It gives
// the same hash as HashUtils::createTicket for the same inputs.
class TicketHasher {
public:
    using Digest = std::array<std::uint8_t, 32>; // raw double SHA-256, not reversed
    using Backend = Sha256Compressor::Backend;

    // Throws MinerError when a hex field does not decode. Tests pick the backend.
    TicketHasher(const QString& content, const QString& leader, qint64 height,
                 const QString& owner, qint64 rewardType,
                 Backend backend = Sha256Compressor::best());

    Digest digest(qint64 timestamp, qint64 nonce) const;
    // The digests of two nonces, as two digest calls give them, at a lower cost each.
    std::array<Digest, 2> digest2(qint64 timestamp, qint64 nonceA, qint64 nonceB) const;
    Backend backend() const { return _compressor.backend(); }
    // The kept midstate and the rest of the message, padded.
    const Sha256Compressor::Midstate& message() const { return _message; }

    // The difficulty test of HashUtils::meetsDifficulty, on the raw digest: the hash
    // text is the digest reversed, so its leading zeros are the digest's trailing ones.
    static bool meetsDifficulty(const Digest& digest, int difficulty);
    // The ticket hash text (reversed digest as lower-case hex).
    static QString hashText(const Digest& digest);

private:
    Sha256Compressor _compressor;
    Sha256Compressor::Midstate _message; // the serialised ticket but timestamp and nonce
};
