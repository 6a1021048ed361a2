#pragma once

#include "utils/ticket_template.h"

// What the one-nonce-a-lane kernels (AVX2, AVX-512) share at one second: the last
// block's rounds up to 4 and round 5 but its nonce word, and the schedule's terms that
// hold no nonce. Scalars, broadcast by each kernel.
struct LaneSecond {
    std::uint32_t a5, b5, c5, e5, f5, g5; // the state before round 5 (d and h are in the sums)
    std::uint32_t roundFiveA, roundFiveE; // round 5's new a and e, less the nonce word
    std::uint32_t kw15;                   // round 15's constant plus the length word
    std::uint32_t kw16[4];                // rounds 16 to 19: constant plus word
    std::uint32_t w16[4];                 // words 16 to 19
    std::uint32_t c20, c21, c22;          // words 20 to 22, less their nonce terms
    std::uint32_t c30, c31, c32, c33, c34; // the constant terms of words 30 to 34
    Sha256Scalar::State midstate;         // for the feed-forward

    static LaneSecond of(const TicketTemplate::Standard& ticket, std::uint32_t timestamp);
};
