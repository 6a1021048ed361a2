#pragma once

#include "utils/sha256_scalar.h"
#include "utils/ticket_hasher.h"

#include <array>
#include <cstdint>
#include <optional>

// One job's ticket as the kernels hash it: everything but the timestamp and the nonce,
// worked out once. The reference digest of any nonce comes from it too (OpenSSL's
// compression from the kept midstate), for candidates and for layouts no kernel has.
class TicketTemplate {
public:
    // The layout the fast kernels are built for: the timestamp and nonce at bytes 16 to
    // 23 of the last block, the padding after them in the same block. The usual 88-byte
    // ticket (32-byte content, 20-byte leader and owner) is one.
    struct Standard {
        Sha256Scalar::State midstate{};            // after the constant blocks
        std::array<std::uint32_t, 4> words{};      // the last block's constant words 0 to 3
        std::uint32_t lengthWord = 0;              // its word 15: the message length in bits
        Sha256Scalar::State afterFour{};           // the state after its rounds 0 to 3
    };

    // Throws MinerError when a hex field does not decode.
    TicketTemplate(const QString& content, const QString& leader, qint64 height, const QString& owner,
                   qint64 rewardType);

    const Sha256Compressor::Midstate& message() const { return _reference.message(); }
    const std::optional<Standard>& standard() const { return _standard; }
    // The raw double SHA-256 (not reversed) of the ticket with these two fields.
    TicketHasher::Digest digest(qint64 timestamp, qint64 nonce) const { return _reference.digest(timestamp, nonce); }

private:
    TicketHasher _reference;
    std::optional<Standard> _standard;
};
