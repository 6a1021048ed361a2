#pragma once

// The double SHA-256 of one nonce per 32-bit lane, for any vector width. Included by
// one kernel file each, after it has defined LANE_INLINE with its target attribute and
// an Ops type with the vector operations; everything here has internal linkage, so no
// kernel's code can stand in for another's.
#ifndef LANE_INLINE
#error "define LANE_INLINE before including wide_lanes.h"
#endif

#include "utils/lane_second.h"

namespace {

namespace S = Sha256Scalar;

// The second hash's fixed start: its first round holds only its first message word.
constexpr std::uint32_t kSecondT1 = S::kInitialState[7] + S::bigSigma1(S::kInitialState[4])
    + S::choose(S::kInitialState[4], S::kInitialState[5], S::kInitialState[6]) + S::kRoundConstants[0];
constexpr std::uint32_t kSecondRoundZeroA =
    kSecondT1 + S::bigSigma0(S::kInitialState[0]) + S::majority(S::kInitialState[0], S::kInitialState[1], S::kInitialState[2]);
constexpr std::uint32_t kSecondRoundZeroE = kSecondT1 + S::kInitialState[3];

template <class O>
struct WideLanes {
    using V = typename O::V;

    LANE_INLINE static V add(V a, V b) { return O::add(a, b); }
    LANE_INLINE static V add(V a, V b, V c) { return O::add(O::add(a, b), c); }
    LANE_INLINE static V bcast(std::uint32_t x) { return O::set1(x); }
    LANE_INLINE static V bigSigma0(V x) { return O::xor3(O::template ror<2>(x), O::template ror<13>(x), O::template ror<22>(x)); }
    LANE_INLINE static V bigSigma1(V x) { return O::xor3(O::template ror<6>(x), O::template ror<11>(x), O::template ror<25>(x)); }
    LANE_INLINE static V sigma0(V x) { return O::xor3(O::template ror<7>(x), O::template ror<18>(x), O::template shr<3>(x)); }
    LANE_INLINE static V sigma1(V x) { return O::xor3(O::template ror<17>(x), O::template ror<19>(x), O::template shr<10>(x)); }

    // Round t: the state's roles move one slot a round instead of the values moving.
    template <int t>
    LANE_INLINE static void round(V (&s)[8], V kw)
    {
        const V a = s[(0 - t) & 7], b = s[(1 - t) & 7], c = s[(2 - t) & 7];
        const V e = s[(4 - t) & 7], f = s[(5 - t) & 7], g = s[(6 - t) & 7];
        V& d = s[(3 - t) & 7];
        V& h = s[(7 - t) & 7];
        const V t1 = add(add(h, bigSigma1(e)), add(O::choose(e, f, g), kw));
        d = add(d, t1);
        h = add(t1, bigSigma0(a), O::majority(a, b, c));
    }

    // Word t of the ticket's last block: words 0 to 4 and 6 to 19 are the second's, 5 the nonce.
    template <int t>
    LANE_INLINE static V blockWord(V (&w)[64], const LaneSecond& p)
    {
        if constexpr (t == 20) return add(bcast(p.c20), sigma0(w[5]));
        else if constexpr (t == 21) return add(bcast(p.c21), w[5]);
        else if constexpr (t == 22) return add(sigma1(w[20]), bcast(p.c22));
        else if constexpr (t >= 23 && t <= 26) return add(sigma1(w[t - 2]), bcast(p.w16[t - 23]));
        else if constexpr (t >= 27 && t <= 29) return add(sigma1(w[t - 2]), w[t - 7]);
        else if constexpr (t >= 30 && t <= 34) {
            constexpr int i = t - 30;
            const std::uint32_t c[5] = {p.c30, p.c31, p.c32, p.c33, p.c34};
            return add(sigma1(w[t - 2]), w[t - 7], bcast(c[i]));
        } else if constexpr (t == 35) return add(add(sigma1(w[33]), w[28]), add(sigma0(w[20]), bcast(p.w16[3])));
        else return add(add(sigma1(w[t - 2]), w[t - 7]), add(sigma0(w[t - 15]), w[t - 16]));
    }

    // Word t of the second hash: the first digest, then the padding of 32 bytes.
    template <int t>
    LANE_INLINE static V digestWord(V (&w)[64])
    {
        if constexpr (t == 16) return add(sigma0(w[1]), w[0]);
        else if constexpr (t == 17) return add(sigma0(w[2]), w[1], bcast(S::sigma1(256)));
        else if constexpr (t >= 18 && t <= 21) return add(sigma1(w[t - 2]), sigma0(w[t - 15]), w[t - 16]);
        else if constexpr (t == 22) return add(add(sigma1(w[20]), sigma0(w[7])), add(w[6], bcast(256)));
        else if constexpr (t == 23) return add(add(sigma1(w[21]), w[16]), add(w[7], bcast(S::sigma0(0x80000000))));
        else if constexpr (t == 24) return add(sigma1(w[22]), w[17], bcast(0x80000000));
        else if constexpr (t >= 25 && t <= 29) return add(sigma1(w[t - 2]), w[t - 7]);
        else if constexpr (t == 30) return add(sigma1(w[28]), w[23], bcast(S::sigma0(256)));
        else if constexpr (t == 31) return add(add(sigma1(w[29]), w[24]), add(sigma0(w[16]), bcast(256)));
        else return add(add(sigma1(w[t - 2]), w[t - 7]), add(sigma0(w[t - 15]), w[t - 16]));
    }

    // The constant plus word of a round whose word is the same for every nonce.
    template <int t>
    static constexpr std::uint32_t fixedBlockKw()
    {
        return S::kRoundConstants[t] + (t == 6 ? 0x80000000u : 0u);
    }
    template <int t>
    static constexpr std::uint32_t fixedDigestKw()
    {
        return S::kRoundConstants[t] + (t == 8 ? 0x80000000u : t == 15 ? 256u : 0u);
    }

    // Rounds r to 63 of the ticket's last block.
    template <int r>
    LANE_INLINE static void blockRounds(V (&s)[8], V (&w)[64], const LaneSecond& p)
    {
        if constexpr (r < 15) {
            round<r>(s, bcast(fixedBlockKw<r>()));
        } else if constexpr (r == 15) {
            round<r>(s, bcast(p.kw15));
        } else if constexpr (r < 20) {
            round<r>(s, bcast(p.kw16[r - 16]));
        } else {
            w[r] = blockWord<r>(w, p);
            round<r>(s, add(w[r], bcast(S::kRoundConstants[r])));
        }
        if constexpr (r < 63)
            blockRounds<r + 1>(s, w, p);
    }

    // Rounds r to 60 of the second hash.
    template <int r>
    LANE_INLINE static void digestRounds(V (&s)[8], V (&w)[64])
    {
        if constexpr (r < 8) {
            round<r>(s, add(w[r], bcast(S::kRoundConstants[r])));
        } else if constexpr (r < 16) {
            round<r>(s, bcast(fixedDigestKw<r>()));
        } else {
            w[r] = digestWord<r>(w);
            round<r>(s, add(w[r], bcast(S::kRoundConstants[r])));
        }
        if constexpr (r < 60)
            digestRounds<r + 1>(s, w);
    }

    // The digest's last word less its final addition, for the nonces whose byte-swapped
    // words are `nonceWords`.
    LANE_INLINE static V lastWordLessInitial(const LaneSecond& p, V nonceWords)
    {
        V w[64];
        w[5] = nonceWords;
        // The state before round 6 (slot of role r: (r - 6) & 7).
        V s[8] = {bcast(p.f5), bcast(p.g5), add(nonceWords, bcast(p.roundFiveA)), bcast(p.a5),
                  bcast(p.b5), bcast(p.c5), add(nonceWords, bcast(p.roundFiveE)), bcast(p.e5)};
        blockRounds<6>(s, w, p);

        V m[64];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            m[i] = add(s[i], bcast(p.midstate[size_t(i)]));
        // The state before round 1 (slot of role r: (r - 1) & 7).
        V t[8] = {bcast(S::kInitialState[0]), bcast(S::kInitialState[1]), bcast(S::kInitialState[2]),
                  add(m[0], bcast(kSecondRoundZeroE)), bcast(S::kInitialState[4]), bcast(S::kInitialState[5]),
                  bcast(S::kInitialState[6]), add(m[0], bcast(kSecondRoundZeroA))};
        // Rounds 1 to 60: after round 60, e is the digest's H less its initial value.
        digestRounds<1>(t, m);
        return t[7];
    }
};

} // namespace
