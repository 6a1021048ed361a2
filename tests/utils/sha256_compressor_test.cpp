/*
 * Compares the SHA-256 backends with OpenSSL's one-shot digest, both for blocks chained by hand
 * and for the double hash that starts from a midstate. Padding and big-endian output are done
 * here, because compress takes bare 64-byte blocks and leaves a state of eight words. The two-lane
 * calls get different inputs in their lanes, so that a mix-up between them shows. The
 * parameterised tests run once for each backend that allSha256Backends() lists.
 */
#include "support/sha256_backend_test.h"
#include "utils/sha256_compressor.h"

#include <QByteArray>
#include <QtEndian>

#include <openssl/sha.h>

#include <gtest/gtest.h>

namespace {

// The bytes i*mul+add.
QByteArray bytesOf(int length, int mul, int add)
{
    QByteArray bytes;
    // The cast keeps the low 8 bits. The multipliers in use are odd, so no value comes back within
    // 256 bytes and a block read from the wrong offset differs.
    for (int i = 0; i < length; ++i)
        bytes.append(char(i * mul + add));
    return bytes;
}

// The message with SHA-256 padding: a whole number of blocks.
QByteArray padded(QByteArray message)
{
    // Taken before the padding is added: the length field counts the bits of the message alone.
    const quint64 bits = quint64(message.size()) * 8;
    message.append(char(0x80));
    // Leaves 8 bytes for the length. 55 bytes and the 0x80 make 56, so no zero is needed and one
    // block is enough; 56 bytes make 57, are filled up to 120 and take two blocks.
    while (message.size() % 64 != 56)
        message.append(char(0));
    for (int i = 7; i >= 0; --i)
        message.append(char(bits >> (8 * i)));
    return message;
}

QByteArray openSslSha256(const QByteArray& message)
{
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QByteArray bigEndian(const Sha256Compressor::State& state)
{
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        qToBigEndian(state[i], out.data() + 4 * i);
    return out;
}

const unsigned char* data(const QByteArray& bytes, int offset = 0)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
}

// The non-const data() detaches, so writing through this pointer cannot reach another QByteArray
// that shared the buffer.
unsigned char* data(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// A type of its own gives these tests a suite name to instantiate, apart from other users of the
// shared base.
class Sha256CompressorBackend : public Sha256BackendTest {};

} // namespace

TEST_P(Sha256CompressorBackend, RunsTheBackendItWasGiven)
{
    EXPECT_EQ(Sha256Compressor(GetParam()).backend(), GetParam());
}

// Whole messages of 0 to 200 bytes, one to four blocks, chained block by block: one
// lane alone, and two lanes at once on different messages of the same block count.
TEST_P(Sha256CompressorBackend, ChainedBlocksGiveOpenSslsSha256)
{
    const Sha256Compressor compressor(GetParam());
    for (int length = 0; length <= 200; ++length) {
        const QByteArray a = bytesOf(length, 7, 1);
        const QByteArray b = bytesOf(length, 251, 3);
        const QByteArray paddedA = padded(a);
        const QByteArray paddedB = padded(b);
        Sha256Compressor::State one = Sha256Compressor::kInitialState;
        Sha256Compressor::State twoA = one;
        Sha256Compressor::State twoB = one;
        // Both messages have the same length, so one offset serves both. The states are updated in
        // place, and each block carries on from the one before.
        for (int offset = 0; offset < paddedA.size(); offset += 64) {
            compressor.compress(one, data(paddedA, offset));
            compressor.compress2(twoA, data(paddedA, offset), twoB, data(paddedB, offset));
        }
        EXPECT_EQ(bigEndian(one), openSslSha256(a)) << length << " bytes";
        EXPECT_EQ(bigEndian(twoA), openSslSha256(a)) << length << " bytes, lane A";
        EXPECT_EQ(bigEndian(twoB), openSslSha256(b)) << length << " bytes, lane B";
    }
}

// Prefixes of 0 to 200 bytes put the 8 variable bytes at every offset of a block, with
// zero to three constant blocks before them and one- and two-block tails after.
TEST_P(Sha256CompressorBackend, DoubleHashOfAMidstateGivesOpenSslsSha256OfSha256)
{
    const Sha256Compressor compressor(GetParam());
    const QByteArray prefix = bytesOf(200, 13, 5);
    // Zero and all ones look the same in either byte order; the value between them has eight
    // different bytes and gives a reversal away.
    const std::uint64_t variables[] = {0, 0x0123456789abcdefULL, ~0ULL};
    for (int length = 0; length <= prefix.size(); ++length) {
        // The midstate covers the prefix only, and the variable bytes follow it. After a 60-byte
        // prefix they straddle two blocks, four bytes in each.
        const auto midstate = Sha256Compressor::midstateOf(data(prefix), std::size_t(length));
        QByteArray expected[3];
        for (int v = 0; v < 3; ++v) {
            QByteArray message = prefix.left(length) + QByteArray(8, '\0');
            qToLittleEndian(quint64(variables[v]), message.data() + length);
            expected[v] = openSslSha256(openSslSha256(message));
        }
        for (int v = 0; v < 3; ++v) {
            // The pairs are 0-1, 1-2 and 2-0: the lanes always differ, and every value passes
            // through both.
            const int w = (v + 1) % 3;
            QByteArray one(32, '\0'), a(32, '\0'), b(32, '\0');
            compressor.doubleHash(midstate, variables[v], data(one));
            compressor.doubleHash2(midstate, variables[v], variables[w], data(a), data(b));
            EXPECT_EQ(one, expected[v]) << length << " bytes, variant " << v;
            EXPECT_EQ(a, expected[v]) << length << " bytes, variant " << v << ", lane A";
            EXPECT_EQ(b, expected[w]) << length << " bytes, variant " << w << ", lane B";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, Sha256CompressorBackend, allSha256Backends(), sha256BackendName);

TEST(Sha256Compressor, AskingForWhatTheCpuLacksFallsBackToOpenSsl)
{
    using Backend = Sha256Compressor::Backend;
    EXPECT_TRUE(Sha256Compressor::supports(Backend::OpenSsl));
    EXPECT_EQ(Sha256Compressor(Backend::OpenSsl).backend(), Backend::OpenSsl);
    // Comparing with best() lets the same line hold on a CPU with the extensions and on one
    // without them.
    EXPECT_EQ(Sha256Compressor(Backend::ShaExtensions).backend(), Sha256Compressor::best());
    EXPECT_EQ(Sha256Compressor().backend(), Sha256Compressor::best());
}
