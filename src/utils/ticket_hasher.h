#pragma once

#include <QByteArray>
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
    using State = std::array<std::uint32_t, 8>;  // SHA-256 chaining state

    // Throws MinerError when a hex field does not decode.
    TicketHasher(const QString& content, const QString& leader, qint64 height,
                 const QString& owner, qint64 rewardType);

    Digest digest(qint64 timestamp, qint64 nonce);

    // The difficulty test of HashUtils::meetsDifficulty, on the raw digest: the hash
    // text is the digest reversed, so its leading zeros are the digest's trailing ones.
    static bool meetsDifficulty(const Digest& digest, int difficulty);
    // The ticket hash text (reversed digest as lower-case hex).
    static QString hashText(const Digest& digest);

private:
    State _midstate{};
    QByteArray _tail;      // the message from the first non-constant block on, padded
    int _variableOffset{}; // where timestamp and nonce sit within _tail
};
