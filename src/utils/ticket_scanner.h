#pragma once

#include "utils/hash_kernel.h"
#include "utils/ticket_template.h"

#include <optional>

// Scans consecutive nonces of one job's ticket at one second with a kernel, and answers
// the first that meets the difficulty. A kernel's candidate is confirmed with the
// reference digest, so a ticket it answers always has createTicket's hash; a template
// the kernel is not built for is scanned by the portable kernel.
class TicketScanner {
public:
    struct Result {
        qint64 tried = 0;           // nonces tried, the found one included
        std::optional<qint64> nonce; // the first that meets the difficulty
        TicketHasher::Digest digest{}; // its digest, when found
    };

    TicketScanner(TicketTemplate ticket, const HashKernel& kernel);

    const HashKernel& kernel() const { return _kernel; }
    const TicketTemplate& ticket() const { return _ticket; }
    // The nonces firstNonce to firstNonce + count - 1, in order.
    Result scan(qint64 timestamp, qint64 firstNonce, qint64 count, int difficulty) const;

private:
    TicketTemplate _ticket;
    const HashKernel& _kernel;
};
