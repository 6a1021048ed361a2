#include "utils/lane_second.h"

namespace S = Sha256Scalar;

LaneSecond LaneSecond::of(const TicketTemplate::Standard& ticket, std::uint32_t timestamp)
{
    std::uint32_t w[20] = {ticket.words[0], ticket.words[1], ticket.words[2], ticket.words[3],
                           S::byteSwap(timestamp), 0, 0x80000000};
    w[15] = ticket.lengthWord;
    for (int t = 16; t < 20; ++t)
        w[t] = S::sigma1(w[t - 2]) + w[t - 7] + S::sigma0(w[t - 15]) + w[t - 16];
    S::State s = ticket.afterFour;
    S::round(s, 4, w[4]);
    LaneSecond p{};
    p.a5 = s[0], p.b5 = s[1], p.c5 = s[2], p.e5 = s[4], p.f5 = s[5], p.g5 = s[6];
    const std::uint32_t t1 = s[7] + S::bigSigma1(s[4]) + S::choose(s[4], s[5], s[6]) + S::kRoundConstants[5];
    p.roundFiveA = t1 + S::bigSigma0(s[0]) + S::majority(s[0], s[1], s[2]);
    p.roundFiveE = t1 + s[3];
    p.kw15 = S::kRoundConstants[15] + w[15];
    for (int i = 0; i < 4; ++i) {
        p.w16[i] = w[16 + i];
        p.kw16[i] = S::kRoundConstants[16 + i] + w[16 + i];
    }
    // Words 5 (the nonce), 6 = 0x80000000, 7 to 14 = 0 and 15 = the length.
    p.c20 = S::sigma1(w[18]) + w[4];
    p.c21 = S::sigma1(w[19]) + S::sigma0(w[6]);
    p.c22 = w[15] + w[6];
    p.c30 = S::sigma0(w[15]);
    p.c31 = S::sigma0(w[16]) + w[15];
    p.c32 = S::sigma0(w[17]) + w[16];
    p.c33 = S::sigma0(w[18]) + w[17];
    p.c34 = S::sigma0(w[19]) + w[18];
    p.midstate = ticket.midstate;
    return p;
}
