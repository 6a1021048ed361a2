#include "utils/sha_extensions.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

// Every function that touches the extensions carries the target attribute itself, so
// that nothing compiled for them can be chosen by the linker for a CPU without them.
#define SHA_TARGET __attribute__((target("sha,sse4.1")))
#define SHA_INLINE __attribute__((target("sha,sse4.1"), always_inline)) inline

namespace {

using State = ShaExtensions::State;
using Midstate = ShaExtensions::Midstate;

alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Seen through 16 bytes from 16 - r on, a byte shuffle that moves 8 bytes to offset r of
// a vector; from 32 - r on, the bytes that spill over into the next vector.
alignas(16) constexpr unsigned char kPlacement[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// One lane: the state as the rounds want it, (A,B,E,F) and (C,D,G,H), and the current
// 16 message words as four vectors of big-endian-decoded words.
struct Lane {
    __m128i abef, cdgh;
    __m128i w[4];
};

SHA_INLINE __m128i byteSwapWords(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

SHA_INLINE __m128i load(const void* from)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

SHA_INLINE void loadState(Lane& lane, const State& state)
{
    const __m128i dcba = _mm_shuffle_epi32(load(state.data()), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(load(state.data() + 4), 0x1B);
    lane.abef = _mm_alignr_epi8(dcba, hgfe, 8);
    lane.cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
}

// (A,B,C,D) and (E,F,G,H): the state in memory order, and the next block's message
// when the state is hashed again.
SHA_INLINE void stateInOrder(const Lane& lane, __m128i& abcd, __m128i& efgh)
{
    const __m128i feba = _mm_shuffle_epi32(lane.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(lane.cdgh, 0xB1);
    abcd = _mm_blend_epi16(feba, dchg, 0xF0);
    efgh = _mm_alignr_epi8(dchg, feba, 8);
}

SHA_INLINE void loadBlock(Lane& lane, const unsigned char* block)
{
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
        lane.w[q] = byteSwapWords(load(block + 16 * q));
}

// The 64 rounds and the feed-forward. Each lane's rounds are a chain of dependent
// instructions; the lanes run side by side so one lane's rounds start while the
// other's are still in flight.
template <int Lanes>
SHA_INLINE void rounds(Lane (&lanes)[Lanes])
{
    __m128i savedAbef[Lanes], savedCdgh[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        savedAbef[l] = lanes[l].abef;
        savedCdgh[l] = lanes[l].cdgh;
    }
#pragma GCC unroll 16
    for (int q = 0; q < 16; ++q) {
        const __m128i k = load(kRoundConstants + 4 * q);
#pragma GCC unroll 2
        for (int l = 0; l < Lanes; ++l) {
            Lane& lane = lanes[l];
            __m128i* w = lane.w;
            if (q >= 4) {
                const __m128i sigma0 = _mm_sha256msg1_epu32(w[q % 4], w[(q + 1) % 4]);
                const __m128i back7 = _mm_alignr_epi8(w[(q + 3) % 4], w[(q + 2) % 4], 4);
                w[q % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(sigma0, back7), w[(q + 3) % 4]);
            }
            const __m128i wk = _mm_add_epi32(w[q % 4], k);
            lane.cdgh = _mm_sha256rnds2_epu32(lane.cdgh, lane.abef, wk);
            lane.abef = _mm_sha256rnds2_epu32(lane.abef, lane.cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
    }
    for (int l = 0; l < Lanes; ++l) {
        lanes[l].abef = _mm_add_epi32(lanes[l].abef, savedAbef[l]);
        lanes[l].cdgh = _mm_add_epi32(lanes[l].cdgh, savedCdgh[l]);
    }
}

template <int Lanes>
SHA_INLINE void compressLanes(State* const (&states)[Lanes],
                              const unsigned char* const (&blocks)[Lanes])
{
    Lane lanes[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        loadState(lanes[l], *states[l]);
        loadBlock(lanes[l], blocks[l]);
    }
    rounds<Lanes>(lanes);
    for (int l = 0; l < Lanes; ++l) {
        __m128i abcd, efgh;
        stateInOrder(lanes[l], abcd, efgh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[l]->data()), abcd);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[l]->data() + 4), efgh);
    }
}

// The variable bytes join the message in registers. Written into the tail in memory,
// they would reach the rounds through 16-byte loads of smaller stores, which the CPU
// cannot forward: a stall at the start of every attempt (a fifth of one, measured here).
SHA_INLINE void loadTailBlock(Lane& lane, const Midstate& message, int block, __m128i variable)
{
    const int first = message.variableOffset / 16;
    const int shift = message.variableOffset % 16;
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        __m128i words = load(message.tail.data() + 64 * block + 16 * q);
        const int past = 4 * block + q - first;
        if (past == 0 || past == 1) {
            const __m128i placement = load(kPlacement + 16 - shift + 16 * past);
            words = _mm_or_si128(words, _mm_shuffle_epi8(variable, placement));
        }
        lane.w[q] = byteSwapWords(words);
    }
}

// The first pass's state never leaves the registers: it is the second pass's message,
// whose other half is the fixed padding of a 32-byte message.
template <int Lanes>
SHA_INLINE void doubleHashLanes(const Midstate& message, const std::uint64_t (&variables)[Lanes],
                                unsigned char* const (&digests)[Lanes])
{
    Lane lanes[Lanes];
    for (int l = 0; l < Lanes; ++l)
        loadState(lanes[l], message.state);
    for (int b = 0; b < message.tailBlocks; ++b) {
        for (int l = 0; l < Lanes; ++l) {
            const __m128i variable = _mm_set_epi64x(0, static_cast<long long>(variables[l]));
            loadTailBlock(lanes[l], message, b, variable);
        }
        rounds<Lanes>(lanes);
    }
    for (int l = 0; l < Lanes; ++l) {
        stateInOrder(lanes[l], lanes[l].w[0], lanes[l].w[1]);
        lanes[l].w[2] = _mm_set_epi32(0, 0, 0, int(0x80000000));
        lanes[l].w[3] = _mm_set_epi32(256, 0, 0, 0);
        loadState(lanes[l], Sha256Compressor::kInitialState);
    }
    rounds<Lanes>(lanes);
    for (int l = 0; l < Lanes; ++l) {
        __m128i abcd, efgh;
        stateInOrder(lanes[l], abcd, efgh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digests[l]), byteSwapWords(abcd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digests[l] + 16), byteSwapWords(efgh));
    }
}

} // namespace

bool ShaExtensions::cpuHasThem()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool shuffles = (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
    if (!shuffles || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & bit_SHA) != 0;
}

SHA_TARGET void ShaExtensions::compress(State& state, const unsigned char* block)
{
    compressLanes<1>({&state}, {block});
}

SHA_TARGET void ShaExtensions::compress2(State& stateA, const unsigned char* blockA,
                                         State& stateB, const unsigned char* blockB)
{
    compressLanes<2>({&stateA, &stateB}, {blockA, blockB});
}

SHA_TARGET void ShaExtensions::doubleHash(const Midstate& message, std::uint64_t variable,
                                          unsigned char* digest)
{
    doubleHashLanes<1>(message, {variable}, {digest});
}

SHA_TARGET void ShaExtensions::doubleHash2(const Midstate& message, std::uint64_t variableA,
                                           std::uint64_t variableB, unsigned char* digestA,
                                           unsigned char* digestB)
{
    doubleHashLanes<2>(message, {variableA, variableB}, {digestA, digestB});
}

#endif
