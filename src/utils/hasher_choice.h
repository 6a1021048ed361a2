#pragma once

#include "utils/hash_kernel.h"

#include <QString>

#include <optional>
#include <vector>

// Which kernel this process mines with. At first use every kernel the CPU has is held
// to HashUtils::createTicket (one that fails is never used, and the log says so), the
// ones that pass are timed for a moment on one core, and the fastest is taken.
// QUORIX_HASHER (sha-ni, avx512, avx2, portable, or a kernel's own name) narrows the
// choice to what it names; a name this CPU cannot run is refused with a sentence, and
// the choice is then made as if it were not set.
class HasherChoice {
public:
    static constexpr const char* kVariable = "QUORIX_HASHER";

    struct Trial {
        const HashKernel* kernel;
        double attemptsPerSecond; // one core, the trial's best round
    };

    // Decided once, at first use (on the thread that first asks; the others wait).
    static const HasherChoice& current();
    // The choice if it has been made, without waiting for it: none before.
    static const HasherChoice* ifMade();
    // The choice among `kernels` for a QUORIX_HASHER value (empty: not set).
    static HasherChoice choose(const QString& request, const std::vector<const HashKernel*>& kernels);
    // Whether the kernel finds exactly the reference's tickets on a sample job.
    static bool passesSelfTest(const HashKernel& kernel);
    // Attempts a second on this thread, the best of a few short rounds.
    static double measure(const HashKernel& kernel, int rounds, int roundMs);

    const HashKernel& kernel() const { return *_chosen.kernel; }
    double attemptsPerSecond() const { return _chosen.attemptsPerSecond; }
    // Every kernel that passed its self-test, timed, fastest first.
    const std::vector<Trial>& trials() const { return _trials; }
    // Why QUORIX_HASHER was not followed, as a sentence for the user.
    const std::optional<QString>& refusal() const { return _refusal; }

private:
    Trial _chosen{};
    std::vector<Trial> _trials;
    std::optional<QString> _refusal;
};
