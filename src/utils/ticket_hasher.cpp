#include "utils/ticket_hasher.h"

#include "utils/byte_extensions.h"
#include "utils/hash_utils.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kBlock = 64;

// Appends SHA-256 padding for a message of `totalLength` bytes to `tail`.
void pad(QByteArray& tail, quint64 totalLength)
{
    tail.append(char(0x80));
    while (tail.size() % kBlock != kBlock - 8)
        tail.append(char(0));
    const quint64 bits = totalLength * 8;
    for (int i = 7; i >= 0; --i)
        tail.append(char((bits >> (8 * i)) & 0xff));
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

    const qsizetype constantBlocks = prefix.size() / kBlock;
    const auto* bytes = reinterpret_cast<const unsigned char*>(prefix.constData());
    _midstate = Sha256Compressor::kInitialState;
    for (qsizetype b = 0; b < constantBlocks; ++b)
        _compressor.compress(_midstate, bytes + b * kBlock);

    QByteArray tail = prefix.mid(constantBlocks * kBlock);
    _variableOffset = int(tail.size());
    tail.append(8, char(0));
    pad(tail, quint64(prefix.size()) + 8);
    _tailBlocks = int(tail.size() / kBlock);
    for (Tail& lane : _tails)
        std::copy(tail.cbegin(), tail.cend(), lane.begin());
}

const unsigned char* TicketHasher::tailWith(int lane, qint64 timestamp, qint64 nonce)
{
    unsigned char* tail = _tails[lane].data();
    qToLittleEndian(quint32(timestamp), tail + _variableOffset);
    qToLittleEndian(quint32(nonce), tail + _variableOffset + 4);
    return tail;
}

TicketHasher::Digest TicketHasher::digest(qint64 timestamp, qint64 nonce)
{
    Digest out;
    _compressor.doubleHash(_midstate, tailWith(0, timestamp, nonce), _tailBlocks, out.data());
    return out;
}

std::array<TicketHasher::Digest, 2> TicketHasher::digest2(qint64 timestamp, qint64 nonceA,
                                                          qint64 nonceB)
{
    std::array<Digest, 2> out;
    _compressor.doubleHash2(_midstate, tailWith(0, timestamp, nonceA),
                            tailWith(1, timestamp, nonceB), _tailBlocks, out[0].data(),
                            out[1].data());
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
