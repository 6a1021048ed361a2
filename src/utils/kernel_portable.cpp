#include "utils/hash_kernel.h"
#include "utils/ticket_template.h"

#include <QtEndian>

// The reference kernel: OpenSSL's compression from the kept midstate, one nonce after
// the other, for any layout and any CPU.
namespace {

bool always()
{
    return true;
}

bool anyLayout(const TicketTemplate&)
{
    return true;
}

std::uint32_t firstCandidate(const TicketTemplate& ticket, std::uint32_t timestamp, std::uint32_t firstNonce,
                             std::uint32_t count, std::uint32_t zeroMask)
{
    static const Sha256Compressor openSsl(Sha256Compressor::Backend::OpenSsl);
    const Sha256Compressor::Midstate& message = ticket.message();
    unsigned char digest[32];
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t nonce = firstNonce + i;
        openSsl.doubleHash(message, timestamp | std::uint64_t(nonce) << 32, digest);
        if ((qFromBigEndian<quint32>(digest + 28) & zeroMask) == 0)
            return i;
    }
    return count;
}

} // namespace

extern const HashKernel kPortableKernel;
const HashKernel kPortableKernel = {"portable", "portable", "portable", always, anyLayout, firstCandidate};
