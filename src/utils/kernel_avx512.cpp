#include "utils/hash_kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include "utils/cpu_features.h"

// GCC 12's AVX-512 intrinsics merge into a deliberately undefined register, and warn of
// it wherever they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

// 16 nonces at once, one a 32-bit lane of the 512-bit registers. Rotations and the
// three-input functions are single instructions here (vprord, vpternlogd).
#define AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define LANE_INLINE __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline
#include "utils/wide_lanes.h"

namespace {

struct Avx512 {
    using V = __m512i;
    static constexpr int kLanes = 16;
    LANE_INLINE static V set1(std::uint32_t x) { return _mm512_set1_epi32(int(x)); }
    LANE_INLINE static V add(V a, V b) { return _mm512_add_epi32(a, b); }
    template <int n>
    LANE_INLINE static V ror(V x) { return _mm512_ror_epi32(x, n); }
    template <int n>
    LANE_INLINE static V shr(V x) { return _mm512_srli_epi32(x, n); }
    LANE_INLINE static V xor3(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }
    LANE_INLINE static V choose(V e, V f, V g) { return _mm512_ternarylogic_epi32(e, f, g, 0xca); }
    LANE_INLINE static V majority(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0xe8); }
};

AVX512_TARGET std::uint32_t firstCandidate(const TicketTemplate& ticket, std::uint32_t timestamp,
                                           std::uint32_t firstNonce, std::uint32_t count, std::uint32_t zeroMask)
{
    using Lanes = WideLanes<Avx512>;
    const LaneSecond p = LaneSecond::of(*ticket.standard(), timestamp);
    const __m512i byteSwap = _mm512_broadcast_i32x4(_mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
    const __m512i mask = _mm512_set1_epi32(int(zeroMask));
    const __m512i initial = _mm512_set1_epi32(int(Sha256Scalar::kInitialState[7]));
    __m512i nonces = _mm512_add_epi32(_mm512_set1_epi32(int(firstNonce)),
                                      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    for (std::uint32_t done = 0; done < count; done += Avx512::kLanes) {
        const __m512i last = _mm512_add_epi32(Lanes::lastWordLessInitial(p, _mm512_shuffle_epi8(nonces, byteSwap)), initial);
        unsigned bits = _mm512_testn_epi32_mask(last, mask);
        if (const auto found = HashKernels::firstInGroup(bits, done, count))
            return *found;
        nonces = _mm512_add_epi32(nonces, _mm512_set1_epi32(Avx512::kLanes));
    }
    return count;
}

bool hasAvx512()
{
    return CpuFeatures::current().avx512;
}

} // namespace

extern const HashKernel kAvx512Kernel;
const HashKernel kAvx512Kernel = {"avx512", "avx512", "AVX-512", hasAvx512, HashKernels::standardLayout, firstCandidate};

#endif
