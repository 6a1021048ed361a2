#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The SHA-256 block function under TicketHasher, and the double hash of a message that
// differs from one attempt to the next only in 8 bytes. The CPU's SHA extensions run
// them where the CPU has the extensions and they pass a self-test at first use; OpenSSL
// runs them elsewhere (and on builds for other architectures), as node software does.
class Sha256Compressor {
public:
    using State = std::array<std::uint32_t, 8>;
    enum class Backend { OpenSsl, ShaExtensions };
    struct Kernels;

    static constexpr State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

    // A message of a constant prefix and 8 variable bytes, hashed as far as the prefix
    // allows: the state after the prefix's whole blocks, and the rest of the message,
    // padded, with zeros where the variable bytes go. The rest is one or two blocks.
    struct Midstate {
        State state = kInitialState;
        std::array<unsigned char, 128> tail{};
        int tailBlocks = 0;
        int variableOffset = 0;
    };

    // Whether the CPU says it has the SHA extensions (and the shuffles used with them).
    static bool cpuHasShaExtensions();
    // Whether this CPU runs `backend` correctly: the extensions also pass a self-test.
    // Decided once, at first use.
    static bool supports(Backend backend);
    static Backend best();

    // A backend the CPU does not support falls back to OpenSSL.
    explicit Sha256Compressor(Backend backend = best());
    Backend backend() const { return _backend; }

    void compress(State& state, const unsigned char* block) const;
    // Two independent blocks in one pass: the round latency of one hides the other's.
    void compress2(State& stateA, const unsigned char* blockA, State& stateB,
                   const unsigned char* blockB) const;

    static Midstate midstateOf(const unsigned char* prefix, std::size_t length);
    // SHA-256 of the SHA-256 of the message with `variable`, little-endian, in its
    // variable bytes. The digest is 32 bytes.
    void doubleHash(const Midstate& message, std::uint64_t variable, unsigned char* digest) const;
    // Two variants of one message side by side.
    void doubleHash2(const Midstate& message, std::uint64_t variableA, std::uint64_t variableB,
                     unsigned char* digestA, unsigned char* digestB) const;

private:
    Backend _backend;
    const Kernels* _kernels;
};
