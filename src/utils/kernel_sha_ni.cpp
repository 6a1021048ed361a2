#include "utils/hash_kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include "utils/cpu_features.h"
#include "utils/sha_ni_lanes.h"
#include "utils/ticket_template.h"

// SHA extensions over 4 or 8 nonces whose rounds run interleaved: one message's 32
// `sha256rnds2` are a chain of dependent steps, and the SHA unit takes a new one every
// other cycle, so it takes several messages to keep it busy. What stays the same for a
// job or a second is worked out once: rounds 0 to 3 of the last block, the message
// words 16 to 19 (they depend on the timestamp, not the nonce), the constant padding.
// The second hash stops after round 61: its state word H already holds what becomes
// the digest's last word, whose test is taken before the final additions.
namespace {

using namespace ShaNiLanes;
using Scalar = Sha256Scalar::State;
namespace S = Sha256Scalar;

// What every lane starts from at one second.
struct Second {
    Lane afterFour;        // the last block's state after rounds 0 to 3, words 0 to 3
    __m128i midAbef, midCdgh; // the state before the last block, for the feed-forward
    __m128i wordsFourToSeven; // with 0 where the nonce goes
    __m128i wk[4];         // words + constants of quads 2, 3 and 4, and the second hash's 2
    __m128i secondWk3;     // the second hash's quad 3
    __m128i wordsSixteen;  // the last block's words 16 to 19
    __m128i lengthWords;   // its words 12 to 15
    Lane initial;          // the second hash's starting state
};

SHA_INLINE Second secondOf(const TicketTemplate::Standard& t, std::uint32_t timestamp)
{
    Second s;
    loadState(s.afterFour, t.afterFour);
    Lane mid;
    loadState(mid, t.midstate);
    s.midAbef = mid.abef;
    s.midCdgh = mid.cdgh;
    const std::uint32_t w4 = S::byteSwap(timestamp);
    s.wordsFourToSeven = _mm_setr_epi32(int(w4), 0, int(0x80000000), 0);
    s.lengthWords = _mm_setr_epi32(0, 0, 0, int(t.lengthWord));
    std::uint32_t w[20] = {t.words[0], t.words[1], t.words[2], t.words[3], w4, 0, 0x80000000};
    w[15] = t.lengthWord;
    for (int i = 16; i < 20; ++i)
        w[i] = S::sigma1(w[i - 2]) + w[i - 7] + S::sigma0(w[i - 15]) + w[i - 16];
    s.wordsSixteen = _mm_setr_epi32(int(w[16]), int(w[17]), int(w[18]), int(w[19]));
    s.wk[0] = roundConstants(2); // words 8 to 11 are 0
    s.wk[1] = _mm_add_epi32(s.lengthWords, roundConstants(3));
    s.wk[2] = _mm_add_epi32(s.wordsSixteen, roundConstants(4));
    s.wk[3] = _mm_add_epi32(_mm_setr_epi32(int(0x80000000), 0, 0, 0), roundConstants(2));
    s.secondWk3 = _mm_add_epi32(_mm_setr_epi32(0, 0, 0, 256), roundConstants(3));
    loadState(s.initial, S::kInitialState);
    return s;
}

// Quads from `from` on: the words' schedule and the rounds, lane after lane.
template <int Lanes>
SHA_INLINE void scheduledQuads(Lane (&lanes)[Lanes], int from, int to)
{
#pragma GCC unroll 16
    for (int q = from; q < to; ++q) {
        const __m128i k = roundConstants(q);
#pragma GCC unroll 8
        for (int l = 0; l < Lanes; ++l) {
            nextWords(lanes[l].w, q);
            fourRounds(lanes[l], _mm_add_epi32(lanes[l].w[q % 4], k));
        }
    }
}

// A bit for every lane whose digest's last word passes the test.
template <int Lanes>
SHA_INLINE unsigned candidates(const Second& s, std::uint32_t firstNonce, std::uint32_t zeroMask)
{
    Lane lanes[Lanes];
    const __m128i k1 = roundConstants(1);
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) {
        Lane& lane = lanes[l];
        lane = s.afterFour;
        lane.w[1] = _mm_insert_epi32(s.wordsFourToSeven, int(S::byteSwap(firstNonce + std::uint32_t(l))), 1);
        lane.w[2] = _mm_setzero_si128();
        lane.w[3] = s.lengthWords;
        fourRounds(lane, _mm_add_epi32(lane.w[1], k1));
    }
#pragma GCC unroll 3
    for (int q = 0; q < 3; ++q) {
#pragma GCC unroll 8
        for (int l = 0; l < Lanes; ++l)
            fourRounds(lanes[l], s.wk[q]);
    }
    for (int l = 0; l < Lanes; ++l)
        lanes[l].w[0] = s.wordsSixteen;
    scheduledQuads<Lanes>(lanes, 5, 16);

    // The first digest is the second hash's message, padded for 32 bytes.
    const __m128i k0 = roundConstants(0), k1s = roundConstants(1);
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) {
        Lane& lane = lanes[l];
        lane.abef = _mm_add_epi32(lane.abef, s.midAbef);
        lane.cdgh = _mm_add_epi32(lane.cdgh, s.midCdgh);
        stateInOrder(lane, lane.w[0], lane.w[1]);
        lane.w[2] = _mm_setr_epi32(int(0x80000000), 0, 0, 0);
        lane.w[3] = _mm_setr_epi32(0, 0, 0, 256);
        lane.abef = s.initial.abef;
        lane.cdgh = s.initial.cdgh;
        fourRounds(lane, _mm_add_epi32(lane.w[0], k0));
        fourRounds(lane, _mm_add_epi32(lane.w[1], k1s));
    }
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l)
        fourRounds(lanes[l], s.wk[3]);
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l)
        fourRounds(lanes[l], s.secondWk3);
    scheduledQuads<Lanes>(lanes, 4, 15);

    // Rounds 60 and 61: after them F holds what the last two rounds shift into H.
    const __m128i k15 = roundConstants(15);
    unsigned bits = 0;
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) {
        nextWords(lanes[l].w, 15);
        const __m128i wk = _mm_add_epi32(lanes[l].w[3], k15);
        const __m128i abef = _mm_sha256rnds2_epu32(lanes[l].cdgh, lanes[l].abef, wk);
        const std::uint32_t last = std::uint32_t(_mm_cvtsi128_si32(abef)) + S::kInitialState[7];
        bits |= unsigned((last & zeroMask) == 0) << l;
    }
    return bits;
}

template <int Lanes>
SHA_TARGET std::uint32_t firstCandidate(const TicketTemplate& ticket, std::uint32_t timestamp,
                                        std::uint32_t firstNonce, std::uint32_t count, std::uint32_t zeroMask)
{
    const Second s = secondOf(*ticket.standard(), timestamp);
    for (std::uint32_t done = 0; done < count; done += Lanes) {
        unsigned bits = candidates<Lanes>(s, firstNonce + done, zeroMask);
        if (const auto found = HashKernels::firstInGroup(bits, done, count))
            return *found;
    }
    return count;
}

bool hasShaNi()
{
    return CpuFeatures::current().shaNi;
}

} // namespace

extern const HashKernel kShaNi8Kernel;
extern const HashKernel kShaNi4Kernel;
const HashKernel kShaNi8Kernel = {"sha-ni-8", "sha-ni", "SHA-NI", hasShaNi, HashKernels::standardLayout, firstCandidate<8>};
const HashKernel kShaNi4Kernel = {"sha-ni-4", "sha-ni", "SHA-NI", hasShaNi, HashKernels::standardLayout, firstCandidate<4>};

#endif
