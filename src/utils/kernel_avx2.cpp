#include "utils/hash_kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include "utils/cpu_features.h"

#include <immintrin.h>

// 8 nonces at once, one a 32-bit lane of the 256-bit registers: for CPUs without the
// SHA extensions, where it makes several times the attempts of one compression at a time.
#define AVX2_TARGET __attribute__((target("avx2")))
#define LANE_INLINE __attribute__((target("avx2"), always_inline)) inline
#include "utils/wide_lanes.h"

namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr int kLanes = 8;
    LANE_INLINE static V set1(std::uint32_t x) { return _mm256_set1_epi32(int(x)); }
    LANE_INLINE static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    template <int n>
    LANE_INLINE static V ror(V x) { return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n)); }
    template <int n>
    LANE_INLINE static V shr(V x) { return _mm256_srli_epi32(x, n); }
    LANE_INLINE static V xor3(V a, V b, V c) { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
    LANE_INLINE static V choose(V e, V f, V g) { return _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(f, g), e), g); }
    LANE_INLINE static V majority(V a, V b, V c)
    {
        return _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_or_si256(a, b)));
    }
};

AVX2_TARGET std::uint32_t firstCandidate(const TicketTemplate& ticket, std::uint32_t timestamp,
                                         std::uint32_t firstNonce, std::uint32_t count, std::uint32_t zeroMask)
{
    using Lanes = WideLanes<Avx2>;
    const LaneSecond p = LaneSecond::of(*ticket.standard(), timestamp);
    const __m256i byteSwap = _mm256_broadcastsi128_si256(
        _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
    const __m256i mask = _mm256_set1_epi32(int(zeroMask));
    const __m256i initial = _mm256_set1_epi32(int(Sha256Scalar::kInitialState[7]));
    __m256i nonces = _mm256_add_epi32(_mm256_set1_epi32(int(firstNonce)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (std::uint32_t done = 0; done < count; done += Avx2::kLanes) {
        const __m256i last = _mm256_add_epi32(Lanes::lastWordLessInitial(p, _mm256_shuffle_epi8(nonces, byteSwap)), initial);
        const __m256i passed = _mm256_cmpeq_epi32(_mm256_and_si256(last, mask), _mm256_setzero_si256());
        unsigned bits = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(passed)));
        if (const auto found = HashKernels::firstInGroup(bits, done, count))
            return *found;
        nonces = _mm256_add_epi32(nonces, _mm256_set1_epi32(Avx2::kLanes));
    }
    return count;
}

bool hasAvx2()
{
    return CpuFeatures::current().avx2;
}

} // namespace

extern const HashKernel kAvx2Kernel;
const HashKernel kAvx2Kernel = {"avx2", "avx2", "AVX2", hasAvx2, HashKernels::standardLayout, firstCandidate};

#endif
