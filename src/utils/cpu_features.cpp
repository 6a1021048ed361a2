#include "utils/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

// XCR0: which register states the system saves on a switch. A CPU can have AVX-512
// while the system leaves it off; its instructions then fault.
unsigned long long savedRegisterStates()
{
    unsigned eax = 0, edx = 0;
    __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

CpuFeatures read()
{
    CpuFeatures features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return features;
    const bool shuffles = (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
    const bool osSaves = (ecx & bit_OSXSAVE) && (ecx & bit_AVX);
    const unsigned long long states = osSaves ? savedRegisterStates() : 0;
    const bool ymm = (states & 0x6) == 0x6;    // SSE and AVX state
    const bool zmm = (states & 0xe6) == 0xe6;  // and the opmask and both ZMM halves
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return features;
    features.shaNi = shuffles && (ebx & bit_SHA);
    features.avx2 = ymm && (ebx & bit_AVX2);
    features.avx512 = zmm && (ebx & bit_AVX512F) && (ebx & bit_AVX512BW) && (ebx & bit_AVX512VL);
    return features;
}

} // namespace

const CpuFeatures& CpuFeatures::current()
{
    static const CpuFeatures features = read();
    return features;
}

#else

const CpuFeatures& CpuFeatures::current()
{
    static const CpuFeatures none;
    return none;
}

#endif
