#pragma once

#include <array>
#include <cstdint>

// The SHA-256 block function under TicketHasher, and the double hash of a ticket from
// a kept midstate. The CPU's SHA extensions run them where the CPU has the extensions
// and they pass a self-test at first use; OpenSSL runs them elsewhere (and on builds
// for other architectures), as node software does.
class Sha256Compressor {
public:
    using State = std::array<std::uint32_t, 8>;
    enum class Backend { OpenSsl, ShaExtensions };
    struct Kernels;

    static constexpr State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

    // Whether this CPU runs `backend` correctly; decided once, at first use.
    static bool supports(Backend backend);
    static Backend best();

    // A backend the CPU does not support falls back to OpenSSL.
    explicit Sha256Compressor(Backend backend = best());
    Backend backend() const { return _backend; }

    void compress(State& state, const unsigned char* block) const;
    // Two independent blocks in one pass: the round latency of one hides the other's.
    void compress2(State& stateA, const unsigned char* blockA, State& stateB,
                   const unsigned char* blockB) const;
    // SHA-256 of the SHA-256 of a message whose leading blocks went into `midstate`;
    // `tail` holds the rest, padded, `blocks` blocks long. The digest is 32 bytes.
    void doubleHash(const State& midstate, const unsigned char* tail, int blocks,
                    unsigned char* digest) const;
    // Two tails of the same length after the same midstate, side by side.
    void doubleHash2(const State& midstate, const unsigned char* tailA, const unsigned char* tailB,
                     int blocks, unsigned char* digestA, unsigned char* digestB) const;

private:
    Backend _backend;
    const Kernels* _kernels;
};
