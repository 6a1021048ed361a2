#pragma once

// What this CPU can run, read once (CPUID, and XGETBV for the registers the system
// saves). Every kernel built for an instruction set asks here before it is tried.
struct CpuFeatures {
    bool shaNi = false;  // SHA extensions with the SSSE3/SSE4.1 shuffles around them
    bool avx2 = false;   // and the system saves the YMM registers
    bool avx512 = false; // F, BW and VL, and the system saves the ZMM registers

    static const CpuFeatures& current();
};
