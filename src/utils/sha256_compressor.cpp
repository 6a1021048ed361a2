#include "utils/sha256_compressor.h"

#include "utils/sha_extensions.h"

// The one-block transform is the fallback's whole interface. OpenSSL 3 still ships it
// but marks the low-level interface deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <QtEndian>

#include <cstring>

using State = Sha256Compressor::State;
using Midstate = Sha256Compressor::Midstate;

struct Sha256Compressor::Kernels {
    void (*compress)(State&, const unsigned char*);
    void (*compress2)(State&, const unsigned char*, State&, const unsigned char*);
    void (*doubleHash)(const Midstate&, std::uint64_t, unsigned char*);
    void (*doubleHash2)(const Midstate&, std::uint64_t, std::uint64_t, unsigned char*,
                        unsigned char*);
};

namespace {

void storeBigEndian(const State& state, unsigned char* out)
{
    for (int i = 0; i < 8; ++i)
        qToBigEndian(state[i], out + 4 * i);
}

void openSslCompress(State& state, const unsigned char* block)
{
    SHA256_CTX ctx;
    std::memcpy(ctx.h, state.data(), sizeof ctx.h);
    SHA256_Transform(&ctx, block);
    std::memcpy(state.data(), ctx.h, sizeof ctx.h);
}

void openSslCompress2(State& stateA, const unsigned char* blockA, State& stateB,
                      const unsigned char* blockB)
{
    openSslCompress(stateA, blockA);
    openSslCompress(stateB, blockB);
}

void openSslDoubleHash(const Midstate& message, std::uint64_t variable, unsigned char* digest)
{
    std::array<unsigned char, 128> tail = message.tail;
    qToLittleEndian(quint64(variable), tail.data() + message.variableOffset);
    State state = message.state;
    for (int b = 0; b < message.tailBlocks; ++b)
        openSslCompress(state, tail.data() + 64 * b);
    // The second message is the 32-byte digest: one block with fixed padding.
    alignas(16) unsigned char second[64] = {};
    storeBigEndian(state, second);
    second[32] = 0x80;
    second[62] = 0x01; // 256 bits, big-endian
    state = Sha256Compressor::kInitialState;
    openSslCompress(state, second);
    storeBigEndian(state, digest);
}

void openSslDoubleHash2(const Midstate& message, std::uint64_t variableA, std::uint64_t variableB,
                        unsigned char* digestA, unsigned char* digestB)
{
    openSslDoubleHash(message, variableA, digestA);
    openSslDoubleHash(message, variableB, digestB);
}

constexpr Sha256Compressor::Kernels kOpenSsl = {openSslCompress, openSslCompress2,
                                                openSslDoubleHash, openSslDoubleHash2};

#if defined(__x86_64__) || defined(__i386__)

constexpr Sha256Compressor::Kernels kShaExtensions = {
    ShaExtensions::compress, ShaExtensions::compress2, ShaExtensions::doubleHash,
    ShaExtensions::doubleHash2};

// A CPU that reports the extensions but computes them wrongly (a faulty emulator or
// hypervisor) must not mine wrong tickets: every kernel is held to OpenSSL's once, the
// double hash on a one-block tail and on a two-block one with the variable bytes split.
bool agreesWithOpenSsl(const Sha256Compressor::Kernels& kernels)
{
    unsigned char bytes[2][128];
    for (int i = 0; i < 128; ++i) {
        bytes[0][i] = static_cast<unsigned char>(i * 7 + 1);
        bytes[1][i] = static_cast<unsigned char>(255 - i * 3);
    }
    State expected[2] = {Sha256Compressor::kInitialState, {1, 2, 3, 4, 0xfffffffb, 6, 7, 9}};
    State one = expected[0];
    State two[2] = {expected[0], expected[1]};
    openSslCompress2(expected[0], bytes[0], expected[1], bytes[1]);
    kernels.compress(one, bytes[0]);
    kernels.compress2(two[0], bytes[0], two[1], bytes[1]);
    bool agree = one == expected[0] && two[0] == expected[0] && two[1] == expected[1];

    for (const std::size_t length : {20, 124}) {
        const Midstate message = Sha256Compressor::midstateOf(bytes[0], length);
        unsigned char want[2][32], got[3][32];
        openSslDoubleHash2(message, 0x0123456789abcdefULL, ~0ULL, want[0], want[1]);
        kernels.doubleHash2(message, 0x0123456789abcdefULL, ~0ULL, got[0], got[1]);
        kernels.doubleHash(message, ~0ULL, got[2]);
        agree = agree && std::memcmp(got[0], want[0], 32) == 0
                && std::memcmp(got[1], want[1], 32) == 0 && std::memcmp(got[2], want[1], 32) == 0;
    }
    return agree;
}

const Sha256Compressor::Kernels* shaExtensionsIfTheyWork()
{
    return Sha256Compressor::cpuHasShaExtensions() && agreesWithOpenSsl(kShaExtensions)
               ? &kShaExtensions
               : nullptr;
}

#else

const Sha256Compressor::Kernels* shaExtensionsIfTheyWork()
{
    return nullptr;
}

#endif

const Sha256Compressor::Kernels* kernelsFor(Sha256Compressor::Backend backend)
{
    static const Sha256Compressor::Kernels* const shaExtensions = shaExtensionsIfTheyWork();
    return backend == Sha256Compressor::Backend::ShaExtensions ? shaExtensions : &kOpenSsl;
}

} // namespace

bool Sha256Compressor::cpuHasShaExtensions()
{
#if defined(__x86_64__) || defined(__i386__)
    return ShaExtensions::cpuHasThem();
#else
    return false;
#endif
}

bool Sha256Compressor::supports(Backend backend)
{
    return kernelsFor(backend) != nullptr;
}

Sha256Compressor::Backend Sha256Compressor::best()
{
    return supports(Backend::ShaExtensions) ? Backend::ShaExtensions : Backend::OpenSsl;
}

Sha256Compressor::Sha256Compressor(Backend backend)
    : _backend(supports(backend) ? backend : Backend::OpenSsl), _kernels(kernelsFor(_backend))
{
}

void Sha256Compressor::compress(State& state, const unsigned char* block) const
{
    _kernels->compress(state, block);
}

void Sha256Compressor::compress2(State& stateA, const unsigned char* blockA, State& stateB,
                                 const unsigned char* blockB) const
{
    _kernels->compress2(stateA, blockA, stateB, blockB);
}

// Once a job: OpenSSL's pace is enough, and the self-test can use it before any
// backend is chosen.
Midstate Sha256Compressor::midstateOf(const unsigned char* prefix, std::size_t length)
{
    Midstate message;
    const std::size_t constant = length / 64 * 64;
    for (std::size_t offset = 0; offset < constant; offset += 64)
        openSslCompress(message.state, prefix + offset);
    const std::size_t rest = length - constant;
    std::memcpy(message.tail.data(), prefix + constant, rest);
    message.variableOffset = int(rest);
    // Padding: 0x80 after the variable bytes, the length in bits in the last 8 bytes.
    message.tail[rest + 8] = 0x80;
    message.tailBlocks = rest + 8 + 9 <= 64 ? 1 : 2;
    qToBigEndian(quint64(length + 8) * 8, message.tail.data() + 64 * message.tailBlocks - 8);
    return message;
}

void Sha256Compressor::doubleHash(const Midstate& message, std::uint64_t variable,
                                  unsigned char* digest) const
{
    _kernels->doubleHash(message, variable, digest);
}

void Sha256Compressor::doubleHash2(const Midstate& message, std::uint64_t variableA,
                                   std::uint64_t variableB, unsigned char* digestA,
                                   unsigned char* digestB) const
{
    _kernels->doubleHash2(message, variableA, variableB, digestA, digestB);
}
