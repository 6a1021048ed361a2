#include "utils/sha256_compressor.h"

#include "utils/sha_extensions.h"

// The one-block transform is the fallback's whole interface. OpenSSL 3 still ships it
// but marks the low-level interface deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <QtEndian>

#include <cstring>

using State = Sha256Compressor::State;

struct Sha256Compressor::Kernels {
    void (*compress)(State&, const unsigned char*);
    void (*compress2)(State&, const unsigned char*, State&, const unsigned char*);
    void (*doubleHash)(const State&, const unsigned char*, int, unsigned char*);
    void (*doubleHash2)(const State&, const unsigned char*, const unsigned char*, int,
                        unsigned char*, unsigned char*);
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

void openSslDoubleHash(const State& midstate, const unsigned char* tail, int blocks,
                       unsigned char* digest)
{
    State state = midstate;
    for (int b = 0; b < blocks; ++b)
        openSslCompress(state, tail + 64 * b);
    // The second message is the 32-byte digest: one block with fixed padding.
    alignas(16) unsigned char second[64] = {};
    storeBigEndian(state, second);
    second[32] = 0x80;
    second[62] = 0x01; // 256 bits, big-endian
    state = Sha256Compressor::kInitialState;
    openSslCompress(state, second);
    storeBigEndian(state, digest);
}

void openSslDoubleHash2(const State& midstate, const unsigned char* tailA,
                        const unsigned char* tailB, int blocks, unsigned char* digestA,
                        unsigned char* digestB)
{
    openSslDoubleHash(midstate, tailA, blocks, digestA);
    openSslDoubleHash(midstate, tailB, blocks, digestB);
}

constexpr Sha256Compressor::Kernels kOpenSsl = {openSslCompress, openSslCompress2,
                                                openSslDoubleHash, openSslDoubleHash2};

#if defined(__x86_64__) || defined(__i386__)

constexpr Sha256Compressor::Kernels kShaExtensions = {
    ShaExtensions::compress, ShaExtensions::compress2, ShaExtensions::doubleHash,
    ShaExtensions::doubleHash2};

// A CPU that reports the extensions but computes them wrongly (a faulty emulator or
// hypervisor) must not mine wrong tickets: every kernel is held to OpenSSL's once.
bool agreesWithOpenSsl(const Sha256Compressor::Kernels& kernels)
{
    unsigned char blocks[2][128];
    for (int i = 0; i < 128; ++i) {
        blocks[0][i] = static_cast<unsigned char>(i * 7 + 1);
        blocks[1][i] = static_cast<unsigned char>(255 - i * 3);
    }
    const State starts[2] = {Sha256Compressor::kInitialState, {1, 2, 3, 4, 0xfffffffb, 6, 7, 9}};
    State expected[2] = {starts[0], starts[1]};
    State one = starts[0];
    State two[2] = {starts[0], starts[1]};
    openSslCompress2(expected[0], blocks[0], expected[1], blocks[1]);
    kernels.compress(one, blocks[0]);
    kernels.compress2(two[0], blocks[0], two[1], blocks[1]);

    unsigned char want[2][32], got[3][32];
    openSslDoubleHash2(starts[1], blocks[0], blocks[1], 2, want[0], want[1]);
    kernels.doubleHash2(starts[1], blocks[0], blocks[1], 2, got[0], got[1]);
    kernels.doubleHash(starts[1], blocks[1], 2, got[2]);
    return one == expected[0] && two[0] == expected[0] && two[1] == expected[1]
           && std::memcmp(got[0], want[0], 32) == 0 && std::memcmp(got[1], want[1], 32) == 0
           && std::memcmp(got[2], want[1], 32) == 0;
}

const Sha256Compressor::Kernels* shaExtensionsIfTheyWork()
{
    return ShaExtensions::cpuHasThem() && agreesWithOpenSsl(kShaExtensions) ? &kShaExtensions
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

void Sha256Compressor::doubleHash(const State& midstate, const unsigned char* tail, int blocks,
                                  unsigned char* digest) const
{
    _kernels->doubleHash(midstate, tail, blocks, digest);
}

void Sha256Compressor::doubleHash2(const State& midstate, const unsigned char* tailA,
                                   const unsigned char* tailB, int blocks,
                                   unsigned char* digestA, unsigned char* digestB) const
{
    _kernels->doubleHash2(midstate, tailA, tailB, blocks, digestA, digestB);
}
