#include "utils/hasher_choice.h"

#include "utils/hash_utils.h"
#include "utils/log.h"
#include "utils/ticket_scanner.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<const HasherChoice*> made = nullptr;

constexpr int kTrialRounds = 3;
constexpr int kTrialRoundMs = 6;

// A typical ticket; the nonces run over the 32-bit wrap and end inside a lane group.
const QString kContent = QStringLiteral("0x") + QString(64, u'3');
const QString kLeader = QStringLiteral("5a17").repeated(10);
const QString kOwner = QStringLiteral("c0de").repeated(10);
constexpr qint64 kHeight = 812'345;
constexpr qint64 kTimestamp = 1'734'000'001;
constexpr qint64 kFirstNonce = 4'294'967'296LL - 203;
constexpr qint64 kNonces = 300;

QStringList namesOf(const std::vector<const HashKernel*>& kernels)
{
    QStringList names;
    for (const HashKernel* kernel : kernels) {
        if (!names.contains(kernel->family))
            names.append(kernel->family);
    }
    return names;
}

// Every nonce of the sample whose ticket meets `difficulty`, by the kernel.
QList<qint64> hitsOf(const HashKernel& kernel, const TicketTemplate& ticket, int difficulty)
{
    QList<qint64> hits;
    const std::uint32_t mask = HashKernels::zeroMask(difficulty);
    qint64 tried = 0;
    while (tried < kNonces) {
        const auto share = std::uint32_t(kNonces - tried);
        const std::uint32_t offset = kernel.firstCandidate(ticket, std::uint32_t(kTimestamp),
                                                           std::uint32_t(kFirstNonce + tried), share, mask);
        if (offset < share)
            hits.append(kFirstNonce + tried + offset);
        tried += qint64(offset) + 1;
    }
    return hits;
}

} // namespace

bool HasherChoice::passesSelfTest(const HashKernel& kernel)
{
    const TicketTemplate ticket(kContent, kLeader, kHeight, kOwner, 1);
    if (!kernel.fits(ticket))
        return false;
    for (const int difficulty : {1, 2}) {
        QList<qint64> expected;
        for (qint64 nonce = kFirstNonce; nonce < kFirstNonce + kNonces; ++nonce) {
            const QString hash = HashUtils::createTicket(kContent, kLeader, kHeight, kOwner, 1, kTimestamp, nonce);
            if (HashUtils::meetsDifficulty(hash, difficulty))
                expected.append(nonce);
        }
        if (hitsOf(kernel, ticket, difficulty) != expected)
            return false;
    }
    return true;
}

double HasherChoice::measure(const HashKernel& kernel, int rounds, int roundMs)
{
    using Clock = std::chrono::steady_clock;
    const TicketTemplate ticket(kContent, kLeader, kHeight, kOwner, 1);
    const std::uint32_t never = HashKernels::zeroMask(64);
    double best = 0;
    std::uint32_t nonce = 0;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point start = Clock::now();
        const Clock::time_point until = start + std::chrono::milliseconds(roundMs);
        qint64 attempts = 0;
        while (Clock::now() < until) {
            constexpr std::uint32_t kChunk = 2048;
            // A candidate ends the call early; what it tried is counted all the same.
            const std::uint32_t offset = kernel.firstCandidate(ticket, std::uint32_t(kTimestamp), nonce, kChunk, never);
            const std::uint32_t tried = std::min(offset + 1, kChunk);
            nonce += tried;
            attempts += tried;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, double(attempts) / seconds);
    }
    return best;
}

HasherChoice HasherChoice::choose(const QString& request, const std::vector<const HashKernel*>& kernels)
{
    HasherChoice choice;
    std::vector<const HashKernel*> usable;
    for (const HashKernel* kernel : kernels) {
        if (!kernel->cpuHasIt())
            continue;
        if (passesSelfTest(*kernel))
            usable.push_back(kernel);
        else
            logLine(QStringLiteral("Hasher %1 failed its self-test against the reference ticket hash and is not used")
                        .arg(kernel->name));
    }
    std::vector<const HashKernel*> asked;
    if (!request.isEmpty()) {
        const auto named = [&](const HashKernel* k) { return request == k->name || request == k->family; };
        std::copy_if(usable.begin(), usable.end(), std::back_inserter(asked), named);
        if (asked.empty()) {
            const bool known = std::any_of(kernels.begin(), kernels.end(), named);
            choice._refusal = known
                ? QStringLiteral("%1=%2 names a hasher this computer cannot run: use one of %3, or leave %1 unset")
                      .arg(kVariable, request, namesOf(usable).join(QStringLiteral(", ")))
                : QStringLiteral("%1=%2 names no hasher: use one of %3, or leave %1 unset")
                      .arg(kVariable, request, namesOf(kernels).join(QStringLiteral(", ")));
            logLine(*choice._refusal);
        }
    }
    for (const HashKernel* kernel : usable)
        choice._trials.push_back({kernel, measure(*kernel, kTrialRounds, kTrialRoundMs)});
    std::stable_sort(choice._trials.begin(), choice._trials.end(),
                     [](const Trial& a, const Trial& b) { return a.attemptsPerSecond > b.attemptsPerSecond; });
    const auto pick = std::find_if(choice._trials.begin(), choice._trials.end(), [&](const Trial& t) {
        return asked.empty() || std::find(asked.begin(), asked.end(), t.kernel) != asked.end();
    });
    // The portable kernel has no self-test to fail that the others would pass.
    choice._chosen = pick != choice._trials.end() ? *pick : Trial{&HashKernels::portable(), 0};
    QStringList timed;
    for (const Trial& t : choice._trials)
        timed.append(QStringLiteral("%1 %2 ns").arg(t.kernel->name).arg(1e9 / t.attemptsPerSecond, 0, 'f', 1));
    logLine(QStringLiteral("Hasher: %1 (%2); an attempt on one core takes %3")
                .arg(choice.kernel().name, choice.kernel().label, timed.join(QStringLiteral(", "))));
    return choice;
}

const HasherChoice& HasherChoice::current()
{
    static const HasherChoice choice = choose(qEnvironmentVariable(kVariable).trimmed(), HashKernels::all());
    made.store(&choice, std::memory_order_release);
    return choice;
}

const HasherChoice* HasherChoice::ifMade()
{
    return made.load(std::memory_order_acquire);
}
