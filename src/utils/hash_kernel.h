#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

class TicketTemplate;

// One way of scanning nonces of a ticket template at one second: a SHA-256 written for
// an instruction set, or the portable one. A kernel answers candidates only: the first
// nonce whose last digest word passes the difficulty's test on that word (exact up to
// 8 digits); TicketScanner confirms a candidate with the reference digest.
struct HashKernel {
    const char* name;   // as QUORIX_HASHER and the log name it: "sha-ni-8", "avx512"
    const char* family; // what QUORIX_HASHER may name for the kernels of one instruction set
    const char* label;  // what a person reads: "AVX-512"
    bool (*cpuHasIt)();
    // Whether it is built for this template's layout.
    bool (*fits)(const TicketTemplate&);
    // Of the `count` nonces (at most 2^31) from `firstNonce` on (the ticket's 4 bytes, so they wrap
    // after 4,294,967,295), the offset of the first whose digest's last word has no bit
    // of `zeroMask` set; `count` when none has.
    std::uint32_t (*firstCandidate)(const TicketTemplate&, std::uint32_t timestamp, std::uint32_t firstNonce,
                                    std::uint32_t count, std::uint32_t zeroMask);
};

namespace HashKernels {

// The bits of the digest's last word that are a ticket hash's first `difficulty` digits
// (the hash is the digest reversed): all of them from 8 digits on.
std::uint32_t zeroMask(int difficulty);

// The first set bit of a lane group's `bits` that is one of the `count` attempts (the
// group starts `done` nonces in; its lanes past the end are no attempts).
inline std::optional<std::uint32_t> firstInGroup(unsigned bits, std::uint32_t done, std::uint32_t count)
{
    if (count - done < 32)
        bits &= (1u << (count - done)) - 1;
    return bits ? std::optional(done + std::uint32_t(std::countr_zero(bits))) : std::nullopt;
}

// The layout of TicketTemplate::Standard, which the fast kernels are built for.
bool standardLayout(const TicketTemplate& ticket);

// Every kernel of this build, the portable one last.
const std::vector<const HashKernel*>& all();
const HashKernel& portable();

} // namespace HashKernels
