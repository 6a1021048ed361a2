// Cost of one attempt: the reference ticket hash against the worker's fast path, for
// the typical field sizes (32-byte content, 20-byte leader and owner).
#include "utils/hash_utils.h"
#include "utils/ticket_hasher.h"

#include <benchmark/benchmark.h>

namespace {

const QString kContent(64, u'c');
const QString kLeader(40, u'a');
const QString kOwner(40, u'b');

void BM_createTicket(benchmark::State& state)
{
    qint64 nonce = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HashUtils::createTicket(kContent, kLeader, 812345, kOwner, 1, 1'700'000'000, ++nonce));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_createTicket);

void BM_TicketHasher(benchmark::State& state)
{
    TicketHasher hasher(kContent, kLeader, 812345, kOwner, 1);
    qint64 nonce = 0;
    int found = 0;
    for (auto _ : state) {
        const auto digest = hasher.digest(1'700'000'000, ++nonce);
        found += TicketHasher::meetsDifficulty(digest, 6);
        benchmark::DoNotOptimize(digest);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TicketHasher);

} // namespace
