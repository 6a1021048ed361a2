#include "utils/hash_kernel.h"

#include "utils/sha256_scalar.h"
#include "utils/ticket_template.h"

extern const HashKernel kShaNi8Kernel;
extern const HashKernel kShaNi4Kernel;
extern const HashKernel kAvx512Kernel;
extern const HashKernel kAvx2Kernel;
extern const HashKernel kPortableKernel;

std::uint32_t HashKernels::zeroMask(int difficulty)
{
    if (difficulty <= 0)
        return 0;
    if (difficulty >= 8)
        return 0xffffffff;
    return Sha256Scalar::byteSwap(~std::uint32_t(0) << (32 - 4 * difficulty));
}

bool HashKernels::standardLayout(const TicketTemplate& ticket)
{
    return ticket.standard().has_value();
}

const std::vector<const HashKernel*>& HashKernels::all()
{
#if defined(__x86_64__) || defined(__i386__)
    static const std::vector<const HashKernel*> kernels = {&kAvx512Kernel, &kShaNi8Kernel, &kShaNi4Kernel,
                                                           &kAvx2Kernel, &kPortableKernel};
#else
    static const std::vector<const HashKernel*> kernels = {&kPortableKernel};
#endif
    return kernels;
}

const HashKernel& HashKernels::portable()
{
    return kPortableKernel;
}
