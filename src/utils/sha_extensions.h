#pragma once

#include "utils/sha256_compressor.h"

// SHA-256 on the x86 SHA extensions, for Sha256Compressor, which checks the CPU first:
// these functions are compiled for the extensions, the rest of the build is not.
#if defined(__x86_64__) || defined(__i386__)

namespace ShaExtensions {

using State = Sha256Compressor::State;
using Midstate = Sha256Compressor::Midstate;

// What CPUID says: the SHA extensions and the SSSE3/SSE4.1 shuffles around them.
bool cpuHasThem();

void compress(State& state, const unsigned char* block);
void compress2(State& stateA, const unsigned char* blockA, State& stateB,
               const unsigned char* blockB);
void doubleHash(const Midstate& message, std::uint64_t variable, unsigned char* digest);
void doubleHash2(const Midstate& message, std::uint64_t variableA, std::uint64_t variableB,
                 unsigned char* digestA, unsigned char* digestB);

} // namespace ShaExtensions

#endif
