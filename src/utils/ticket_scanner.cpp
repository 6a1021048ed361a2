#include "utils/ticket_scanner.h"

#include <algorithm>

namespace {

// A kernel call's share: small enough that its 32-bit count never wraps.
constexpr qint64 kMostPerCall = qint64(1) << 30;

const HashKernel& kernelFor(const TicketTemplate& ticket, const HashKernel& kernel)
{
    return kernel.fits(ticket) ? kernel : HashKernels::portable();
}

} // namespace

TicketScanner::TicketScanner(TicketTemplate ticket, const HashKernel& kernel)
    : _ticket(std::move(ticket)), _kernel(kernelFor(_ticket, kernel))
{
}

TicketScanner::Result TicketScanner::scan(qint64 timestamp, qint64 firstNonce, qint64 count, int difficulty) const
{
    const std::uint32_t mask = HashKernels::zeroMask(difficulty);
    Result result;
    while (result.tried < count) {
        const auto share = std::uint32_t(std::min(count - result.tried, kMostPerCall));
        const qint64 from = firstNonce + result.tried;
        const std::uint32_t offset = _kernel.firstCandidate(_ticket, std::uint32_t(timestamp), std::uint32_t(from), share, mask);
        if (offset >= share) {
            result.tried += share;
            continue;
        }
        result.tried += offset + 1;
        // Past 8 digits the kernel's test is a filter: the reference digest decides.
        const TicketHasher::Digest digest = _ticket.digest(timestamp, from + offset);
        if (TicketHasher::meetsDifficulty(digest, difficulty)) {
            result.nonce = from + offset;
            result.digest = digest;
            return result;
        }
    }
    return result;
}
