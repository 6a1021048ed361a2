#include "utils/ticket_hasher.h"

#include "utils/byte_extensions.h"
#include "utils/hash_utils.h"

namespace {

// The ticket's last 8 bytes, as they follow the prefix: both fields little-endian.
std::uint64_t timestampAndNonce(qint64 timestamp, qint64 nonce)
{
    return quint32(timestamp) | quint64(quint32(nonce)) << 32;
}

} // namespace

TicketHasher::TicketHasher(const QString& content, const QString& leader, qint64 height,
                           const QString& owner, qint64 rewardType, Backend backend)
    : _compressor(backend)
{
    QByteArray prefix = HashUtils::serializeHexStrings(content);
    prefix += HashUtils::serializeHexStrings(leader);
    IntToBytes::appendLittleEndian(prefix, quint64(height), 4);
    prefix += HashUtils::serializeHexStrings(owner);
    IntToBytes::appendLittleEndian(prefix, quint64(rewardType), 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(prefix.constData());
    _message = Sha256Compressor::midstateOf(bytes, std::size_t(prefix.size()));
}

TicketHasher::Digest TicketHasher::digest(qint64 timestamp, qint64 nonce) const
{
    Digest out;
    _compressor.doubleHash(_message, timestampAndNonce(timestamp, nonce), out.data());
    return out;
}

std::array<TicketHasher::Digest, 2> TicketHasher::digest2(qint64 timestamp, qint64 nonceA,
                                                          qint64 nonceB) const
{
    // On a cache line of its own: unaligned, where the stack happened to fall made the
    // pair cost either 54 or 62 ns a nonce from one process to the next.
    alignas(64) std::array<Digest, 2> out;
    _compressor.doubleHash2(_message, timestampAndNonce(timestamp, nonceA),
                            timestampAndNonce(timestamp, nonceB), out[0].data(), out[1].data());
    return out;
}

bool TicketHasher::meetsDifficulty(const Digest& digest, int difficulty)
{
    if (difficulty <= 0)
        return true;
    if (difficulty > 64)
        return false;
    const int zeroBytes = difficulty / 2;
    for (int i = 0; i < zeroBytes; ++i) {
        if (digest[31 - i] != 0)
            return false;
    }
    return difficulty % 2 == 0 || (digest[31 - zeroBytes] & 0xf0) == 0;
}

QString TicketHasher::hashText(const Digest& digest)
{
    QByteArray reversed(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        reversed[i] = char(digest[31 - i]);
    return HashUtils::bytesToHexString(reversed);
}
