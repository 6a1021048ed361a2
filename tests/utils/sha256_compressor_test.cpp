#include "support/sha256_backend_test.h"
#include "utils/sha256_compressor.h"

#include <QByteArray>
#include <QtEndian>

#include <openssl/sha.h>

#include <gtest/gtest.h>

namespace {

// The message bytes i*mul+add, padded as SHA-256 pads them.
QByteArray paddedMessage(int length, int mul, int add)
{
    QByteArray message;
    for (int i = 0; i < length; ++i)
        message.append(char(i * mul + add));
    const quint64 bits = quint64(length) * 8;
    message.append(char(0x80));
    while (message.size() % 64 != 56)
        message.append(char(0));
    for (int i = 7; i >= 0; --i)
        message.append(char(bits >> (8 * i)));
    return message;
}

QByteArray bigEndian(const Sha256Compressor::State& state)
{
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        qToBigEndian(state[i], out.data() + 4 * i);
    return out;
}

QByteArray openSslSha256(const QByteArray& padded, int length)
{
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(padded.constData()), size_t(length),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

const unsigned char* block(const QByteArray& message, int index)
{
    return reinterpret_cast<const unsigned char*>(message.constData()) + 64 * index;
}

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
        const QByteArray a = paddedMessage(length, 7, 1);
        const QByteArray b = paddedMessage(length, 251, 3);
        Sha256Compressor::State one = Sha256Compressor::kInitialState;
        Sha256Compressor::State twoA = one;
        Sha256Compressor::State twoB = one;
        for (int i = 0; i < a.size() / 64; ++i) {
            compressor.compress(one, block(a, i));
            compressor.compress2(twoA, block(a, i), twoB, block(b, i));
        }
        EXPECT_EQ(bigEndian(one), openSslSha256(a, length)) << length << " bytes";
        EXPECT_EQ(bigEndian(twoA), openSslSha256(a, length)) << length << " bytes, lane A";
        EXPECT_EQ(bigEndian(twoB), openSslSha256(b, length)) << length << " bytes, lane B";
    }
}

INSTANTIATE_TEST_SUITE_P(, Sha256CompressorBackend, allSha256Backends(), sha256BackendName);

TEST(Sha256Compressor, AskingForWhatTheCpuLacksFallsBackToOpenSsl)
{
    using Backend = Sha256Compressor::Backend;
    EXPECT_TRUE(Sha256Compressor::supports(Backend::OpenSsl));
    EXPECT_EQ(Sha256Compressor(Backend::OpenSsl).backend(), Backend::OpenSsl);
    EXPECT_EQ(Sha256Compressor(Backend::ShaExtensions).backend(), Sha256Compressor::best());
    EXPECT_EQ(Sha256Compressor().backend(), Sha256Compressor::best());
}
