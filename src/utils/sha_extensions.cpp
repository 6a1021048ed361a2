#include "utils/sha_extensions.h"

#if defined(__x86_64__) || defined(__i386__)

#include "utils/cpu_features.h"

#include "utils/sha_ni_lanes.h"

namespace {

using State = ShaExtensions::State;
using Midstate = ShaExtensions::Midstate;
using namespace ShaNiLanes;

// Seen through 16 bytes from 16 - r on, a byte shuffle that moves 8 bytes to offset r of
// a vector; from 32 - r on, the bytes that spill over into the next vector.
alignas(16) constexpr unsigned char kPlacement[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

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
        const __m128i k = roundConstants(q);
#pragma GCC unroll 2
        for (int l = 0; l < Lanes; ++l) {
            Lane& lane = lanes[l];
            if (q >= 4)
                nextWords(lane.w, q);
            fourRounds(lane, _mm_add_epi32(lane.w[q % 4], k));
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
    return CpuFeatures::current().shaNi;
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
