// Cost of one attempt, for the typical field sizes (32-byte content, 20-byte leader and
// owner): the reference ticket hash, the least an attempt can cost with OpenSSL (its two
// block transforms, the second on the first's result), and the worker's fast path one
// nonce and two nonces at a time (the pairs row is the reference the kernels are measured
// against), then every kernel this CPU has, scanning as a worker does. "per_attempt" is
// the CPU time per nonce in every row.
#include "utils/hash_kernel.h"
#include "utils/hash_utils.h"
#include "utils/ticket_hasher.h"
#include "utils/ticket_template.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Writes the nonce at bytes 4 to 7 of the 16-byte piece at `to`, whose other bytes are
// `piece`'s, by one 16-byte store where the CPU has one.
void storeNonce(unsigned char* to, const unsigned char* piece, quint32 nonce)
{
#ifdef __SSE2__
    const __m128i constant = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece));
    const __m128i withNonce = _mm_or_si128(constant, _mm_set_epi32(0, 0, int(nonce), 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), withNonce);
#else
    std::memcpy(to, piece, 16);
    qToLittleEndian(nonce, to + 4);
#endif
}

const QString kContent(64, u'c');
const QString kLeader(40, u'a');
const QString kOwner(40, u'b');
constexpr qint64 kTimestamp = 1'700'000'000;

void countAttempts(benchmark::State& state, int perIteration)
{
    const bool extensions = Sha256Compressor::best() == Sha256Compressor::Backend::ShaExtensions;
    state.SetLabel(extensions ? "SHA extensions" : "OpenSSL");
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.counters["per_attempt"] = benchmark::Counter(
        perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_createTicket(benchmark::State& state)
{
    qint64 nonce = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HashUtils::createTicket(kContent, kLeader, 812345, kOwner, 1, kTimestamp, ++nonce));
    countAttempts(state, 1);
}
BENCHMARK(BM_createTicket);

// The typical ticket is 88 bytes: the first block is constant, so an attempt is one
// transform of the tail block from the kept midstate and one of the digest block. The
// nonce goes into the tail by one 16-byte store: by a 4-byte one, the transform's
// 16-byte loads would wait for it, and the row would measure that stall too.
void BM_TwoSha256Transforms(benchmark::State& state)
{
    const QByteArray ticket =
        HashUtils::serializeTicket(kContent, kLeader, 812345, kOwner, 1, kTimestamp, 0);
    SHA256_CTX midstate;
    SHA256_Init(&midstate);
    SHA256_Transform(&midstate, reinterpret_cast<const unsigned char*>(ticket.constData()));
    alignas(16) unsigned char tail[64] = {};
    std::memcpy(tail, ticket.constData() + 64, size_t(ticket.size() - 64));
    tail[ticket.size() - 64] = 0x80;
    qToBigEndian(quint16(ticket.size() * 8), tail + 62);
    unsigned char timestampPiece[16];
    std::memcpy(timestampPiece, tail + 16, 16);
    alignas(16) unsigned char second[64] = {};
    second[32] = 0x80;
    second[62] = 0x01;

    quint32 nonce = 0;
    for (auto _ : state) {
        storeNonce(tail + 16, timestampPiece, ++nonce);
        SHA256_CTX first = midstate;
        SHA256_Transform(&first, tail);
        for (int i = 0; i < 8; ++i)
            qToBigEndian(quint32(first.h[i]), second + 4 * i);
        SHA256_CTX last;
        SHA256_Init(&last);
        SHA256_Transform(&last, second);
        benchmark::DoNotOptimize(last.h);
    }
    countAttempts(state, 1);
}
BENCHMARK(BM_TwoSha256Transforms);

void BM_TicketHasher(benchmark::State& state)
{
    TicketHasher hasher(kContent, kLeader, 812345, kOwner, 1);
    qint64 nonce = 0;
    int found = 0;
    for (auto _ : state) {
        const auto digest = hasher.digest(kTimestamp, ++nonce);
        found += TicketHasher::meetsDifficulty(digest, 6);
        benchmark::DoNotOptimize(digest);
    }
    benchmark::DoNotOptimize(found);
    countAttempts(state, 1);
}
BENCHMARK(BM_TicketHasher);

void BM_TicketHasherPairs(benchmark::State& state)
{
    TicketHasher hasher(kContent, kLeader, 812345, kOwner, 1);
    qint64 nonce = 0;
    int found = 0;
    for (auto _ : state) {
        const auto digests = hasher.digest2(kTimestamp, nonce + 1, nonce + 2);
        nonce += 2;
        found += TicketHasher::meetsDifficulty(digests[0], 6);
        found += TicketHasher::meetsDifficulty(digests[1], 6);
        benchmark::DoNotOptimize(digests);
    }
    benchmark::DoNotOptimize(found);
    countAttempts(state, 2);
}
BENCHMARK(BM_TicketHasherPairs);

// A kernel's scan at a difficulty it never meets, 4,096 nonces a call as a worker's
// chunks are.
void BM_Kernel(benchmark::State& state, const HashKernel* kernel)
{
    const TicketTemplate ticket(kContent, kLeader, 812345, kOwner, 1);
    constexpr std::uint32_t kChunk = 4096;
    std::uint32_t nonce = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel->firstCandidate(ticket, kTimestamp, nonce, kChunk, 0xffffffff));
        nonce += kChunk;
    }
    state.SetLabel(kernel->label);
    state.SetItemsProcessed(state.iterations() * kChunk);
    state.counters["per_attempt"] = benchmark::Counter(
        kChunk, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool kernelsRegistered = [] {
    for (const HashKernel* kernel : HashKernels::all()) {
        if (kernel->cpuHasIt())
            benchmark::RegisterBenchmark((std::string("BM_Kernel/") + kernel->name).c_str(), BM_Kernel, kernel);
    }
    return true;
}();

} // namespace
