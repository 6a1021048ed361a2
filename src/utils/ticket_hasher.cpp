#include "utils/ticket_hasher.h"

#include "utils/byte_extensions.h"
#include "utils/hash_utils.h"

// The one-block transform is what makes the kept midstate useful. OpenSSL 3 still
// ships it, with its SHA-extension path, but marks the low-level interface deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>

namespace {

constexpr int kBlock = 64;
constexpr TicketHasher::State kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void sha256Compress(TicketHasher::State& state, const unsigned char* block)
{
    SHA256_CTX ctx;
    std::memcpy(ctx.h, state.data(), sizeof ctx.h);
    SHA256_Transform(&ctx, block);
    std::memcpy(state.data(), ctx.h, sizeof ctx.h);
}

void storeBigEndian(const TicketHasher::State& state, std::uint8_t* out)
{
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = std::uint8_t(state[i] >> 24);
        out[4 * i + 1] = std::uint8_t(state[i] >> 16);
        out[4 * i + 2] = std::uint8_t(state[i] >> 8);
        out[4 * i + 3] = std::uint8_t(state[i]);
    }
}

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
                           const QString& owner, qint64 rewardType)
{
    QByteArray prefix = HashUtils::serializeHexStrings(content);
    prefix += HashUtils::serializeHexStrings(leader);
    IntToBytes::appendLittleEndian(prefix, quint64(height), 4);
    prefix += HashUtils::serializeHexStrings(owner);
    IntToBytes::appendLittleEndian(prefix, quint64(rewardType), 1);

    const qsizetype constantBlocks = prefix.size() / kBlock;
    _midstate = kInitialState;
    for (qsizetype b = 0; b < constantBlocks; ++b)
        sha256Compress(_midstate, reinterpret_cast<const unsigned char*>(prefix.constData()) + b * kBlock);

    _tail = prefix.mid(constantBlocks * kBlock);
    _variableOffset = int(_tail.size());
    _tail.append(8, char(0));
    pad(_tail, quint64(prefix.size()) + 8);
}

TicketHasher::Digest TicketHasher::digest(qint64 timestamp, qint64 nonce)
{
    auto* tail = reinterpret_cast<unsigned char*>(_tail.data());
    const auto ts = quint32(timestamp);
    const auto n = quint32(nonce);
    for (int i = 0; i < 4; ++i) {
        tail[_variableOffset + i] = (ts >> (8 * i)) & 0xff;
        tail[_variableOffset + 4 + i] = (n >> (8 * i)) & 0xff;
    }

    TicketHasher::State state = _midstate;
    for (qsizetype off = 0; off < _tail.size(); off += kBlock)
        sha256Compress(state, tail + off);

    // Second pass: the 32-byte digest always fits one block with fixed padding.
    alignas(16) std::uint8_t block[kBlock] = {};
    storeBigEndian(state, block);
    block[32] = 0x80;
    block[62] = 0x01; // 256 bits, big-endian
    TicketHasher::State second = kInitialState;
    sha256Compress(second, block);

    Digest out;
    storeBigEndian(second, out.data());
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
