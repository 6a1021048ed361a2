#pragma once

// The pieces every SHA-extension kernel is made of. Each carries the target attribute
// itself, so nothing compiled for the extensions runs unless the CPU was asked first.
#if defined(__x86_64__) || defined(__i386__)

#include "utils/sha256_scalar.h"

#include <immintrin.h>

#define SHA_TARGET __attribute__((target("sha,sse4.1")))
#define SHA_INLINE __attribute__((target("sha,sse4.1"), always_inline)) inline

namespace ShaNiLanes {

// The state as the rounds want it, (A,B,E,F) and (C,D,G,H), and the current 16 message
// words as four vectors of big-endian-decoded words.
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

SHA_INLINE void loadState(Lane& lane, const Sha256Scalar::State& state)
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

// The next four message words, from the four before them.
SHA_INLINE void nextWords(__m128i (&w)[4], int q)
{
    const __m128i sigma0 = _mm_sha256msg1_epu32(w[q % 4], w[(q + 1) % 4]);
    const __m128i back7 = _mm_alignr_epi8(w[(q + 3) % 4], w[(q + 2) % 4], 4);
    w[q % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(sigma0, back7), w[(q + 3) % 4]);
}

// Four rounds with the words and constants already added.
SHA_INLINE void fourRounds(Lane& lane, __m128i wk)
{
    lane.cdgh = _mm_sha256rnds2_epu32(lane.cdgh, lane.abef, wk);
    lane.abef = _mm_sha256rnds2_epu32(lane.abef, lane.cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

SHA_INLINE __m128i roundConstants(int q)
{
    return load(Sha256Scalar::kRoundConstants + 4 * q);
}

} // namespace ShaNiLanes

#endif
