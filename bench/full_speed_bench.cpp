// Full-speed workers ("fullSpeed": true, one per core as quorix-mine --full-speed runs
// them) against references measured in the same process:
//   (a) TicketHasher::digest2 pairs in a tight loop, the hasher's own pair rate, on one
//       thread and on two at once (what the machine gives two hashing threads);
//   (b) the plain way with OpenSSL: SHA256() of the serialised ticket, then SHA256() of
//       that digest (HashUtils::createTicket hashes the same two, through Qt); OpenSSL 3's
//       SHA256() looks the algorithm up at every call, so (b') makes the same two hashes
//       through SHA256_Init/Update/Final, which do not.
// Difficulty 65 never succeeds, so every worker scans for the whole window. A worker's
// rate comes from its progress reports after a warm-up: the attempts each report counts
// over the time between their arrivals. "cpu/core" is the CPU a thread or worker had, in
// cores: below 1 when something else on the machine took its share; "att/cpu-s" divides
// that out. Every round measures every row; each column is the median over the rounds of
// a figure taken against the same round's references, so a load that changes between
// rounds moves both sides of a ratio.
//
//   bench_full_speed [--seconds=N] [--rounds=N]
#include "bench_support.h"
#include "models/worker_report.h"
#include "services/mining_worker_isolate.h"
#include "utils/hash_utils.h"
#include "utils/message_port.h"
#include "utils/ticket_hasher.h"
#include "utils/worker_isolate.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double windowSeconds = 4.0; // at least 2: a worker reports once a second
int rounds = 3;
constexpr int kWarmUpMs = 2000;
constexpr qint64 kBatch = 1'000'000'000'000;
constexpr int kChunk = 4096;
constexpr int kNeverMet = 6; // the difficulty each reference tests, as the worker does
const QString kContent(64, u'c');
const QString kLeader(40, u'a');
const QString kOwner(40, u'b');
constexpr qint64 kHeight = 812345;
constexpr qint64 kTimestamp = 1'700'000'000;
std::atomic_int sink = 0;

struct Rate {
    double perCore = 0; // attempts per wall-clock second, per thread or worker
    double cores = 0;   // CPU each thread or worker had over the window
    double perCpuSecond() const { return cores > 0 ? perCore / cores : 0; }
};

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return file ? one + " " + five + " " + fifteen : std::string("unknown");
}

// Calls `chunk`, which makes some attempts and answers how many, for the window.
template <typename Chunk>
Rate loopRate(Chunk chunk)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuSeconds();
    qint64 attempts = 0;
    while (clock.nsecsElapsed() < qint64(windowSeconds * 1e9))
        attempts += chunk();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    return {double(attempts) / elapsed, (threadCpuSeconds() - cpuStart) / elapsed};
}

Rate hasherPairRate()
{
    const TicketHasher hasher(kContent, kLeader, kHeight, kOwner, 1);
    qint64 nonce = 0;
    int found = 0;
    const Rate rate = loopRate([&] {
        for (int i = 0; i < kChunk; i += 2) {
            // On its own cache line, as the worker keeps it.
            alignas(64) std::array<TicketHasher::Digest, 2> digests;
            digests = hasher.digest2(kTimestamp, nonce + 1, nonce + 2);
            nonce += 2;
            found += TicketHasher::meetsDifficulty(digests[0], kNeverMet);
            found += TicketHasher::meetsDifficulty(digests[1], kNeverMet);
        }
        return kChunk;
    });
    sink.store(found, std::memory_order_relaxed);
    return rate;
}

// Runs `measure` on `threads` threads at once; their mean.
Rate onThreads(int threads, Rate (*measure)())
{
    std::vector<Rate> rates(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (Rate& rate : rates)
        running.emplace_back([&rate, measure] { rate = measure(); });
    Rate mean;
    for (int t = 0; t < threads; ++t) {
        running[size_t(t)].join();
        mean.perCore += rates[size_t(t)].perCore / threads;
        mean.cores += rates[size_t(t)].cores / threads;
    }
    return mean;
}

// The ticket is serialised once and only its nonce rewritten: what is measured is the
// two hashes, not the serialising. `sha256` hashes n bytes into 32.
template <void (*sha256)(const unsigned char*, size_t, unsigned char*)>
Rate plainRate()
{
    QByteArray ticket = HashUtils::serializeTicket(kContent, kLeader, kHeight, kOwner, 1, kTimestamp, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(ticket.data());
    const size_t size = size_t(ticket.size());
    quint32 nonce = 0;
    int found = 0;
    const Rate rate = loopRate([&] {
        for (int i = 0; i < kChunk; ++i) {
            qToLittleEndian(++nonce, bytes + size - 4);
            unsigned char once[SHA256_DIGEST_LENGTH];
            TicketHasher::Digest twice;
            sha256(bytes, size, once);
            sha256(once, sizeof once, twice.data());
            found += TicketHasher::meetsDifficulty(twice, kNeverMet);
        }
        return kChunk;
    });
    sink.store(found, std::memory_order_relaxed);
    return rate;
}

void oneShotSha256(const unsigned char* data, size_t size, unsigned char* digest)
{
    SHA256(data, size, digest);
}

void contextSha256(const unsigned char* data, size_t size, unsigned char* digest)
{
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data, size);
    SHA256_Final(digest, &context);
}

// Progress reports of one worker that arrived in the window.
struct Reports {
    qint64 firstNs = -1;
    qint64 lastNs = -1;
    qint64 attempts = 0; // counted by every report after the first

    void add(qint64 arrivalNs, qint64 hashes)
    {
        if (firstNs >= 0)
            attempts += hashes;
        else
            firstNs = arrivalNs;
        lastNs = arrivalNs;
    }
    double rate() const { return lastNs > firstNs ? attempts / (double(lastNs - firstNs) / 1e9) : 0; }
};

Rate fullSpeedRate(int workers)
{
    ReceivePort port;
    std::vector<Reports> reports(static_cast<size_t>(workers));
    int started = 0;
    bool counting = false;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&port, &ReceivePort::received, [&](const QVariantMap& m) {
        if (m.contains("port")) {
            ++started;
            return;
        }
        const auto report = WorkerReport::fromMessage(m);
        if (counting && report && report->kind == WorkerReport::Kind::Progress)
            reports[size_t(report->workerId)].add(clock.nsecsElapsed(), report->hashesProcessed);
    });
    std::vector<std::unique_ptr<WorkerIsolate>> isolates;
    for (int w = 0; w < workers; ++w) {
        isolates.emplace_back(MiningWorkerIsolate::spawn(
            {{"sendPort", QVariant::fromValue<QObject*>(&port)}, {"workerId", w}, {"jobId", "bench"},
             {"content", kContent}, {"leader", kLeader}, {"height", kHeight}, {"owner", kOwner},
             {"rewardType", "1"}, {"difficulty", 65}, {"fullSpeed", true}, {"startNonce", 0},
             {"endNonce", kBatch}}));
    }
    while (started < workers)
        runEventLoopFor(5);
    runEventLoopFor(kWarmUpMs);

    counting = true;
    const qint64 fromNs = clock.nsecsElapsed();
    // The bench's own thread only waits for reports: its share is not the workers'.
    const double cpuStart = processCpuSeconds() - threadCpuSeconds();
    runEventLoopFor(int(windowSeconds * 1000));
    const double workerCpu = processCpuSeconds() - threadCpuSeconds() - cpuStart;
    const double elapsed = double(clock.nsecsElapsed() - fromNs) / 1e9;
    counting = false;

    isolates.clear();
    while (WorkerIsolate::liveCount() > 0)
        runEventLoopFor(5);

    double total = 0;
    for (const Reports& r : reports)
        total += r.rate();
    return {total / workers, workerCpu / elapsed / workers};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Row {
    std::string name;
    std::function<Rate()> measure;
    std::vector<Rate> rounds{};
};

// The rows' figures against the references' of the same round, medians over the rounds.
void printTable(const std::vector<Row>& rows, const Row& pairs, const Row& oneShot, const Row& context)
{
    std::printf("%-32s %15s %8s %14s %9s %9s %8s %8s\n", "", "attempts/s/core", "cpu/core",
                "att/cpu-s", "share(a)", "share_cpu", "over(b)", "over(b')");
    for (const Row& row : rows) {
        std::array<std::vector<double>, 7> columns;
        for (size_t r = 0; r < row.rounds.size(); ++r) {
            const Rate& rate = row.rounds[r];
            const std::array<double, 7> figures{
                rate.perCore, rate.cores, rate.perCpuSecond(), rate.perCore / pairs.rounds[r].perCore,
                rate.perCpuSecond() / pairs.rounds[r].perCpuSecond(),
                rate.perCore / oneShot.rounds[r].perCore, rate.perCore / context.rounds[r].perCore};
            for (size_t c = 0; c < figures.size(); ++c)
                columns[c].push_back(figures[c]);
        }
        std::printf("%-32s %15.0f %8.2f %14.0f %9.3f %9.3f %8.2f %8.2f\n", row.name.c_str(),
                    median(columns[0]), median(columns[1]), median(columns[2]), median(columns[3]),
                    median(columns[4]), median(columns[5]), median(columns[6]));
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            windowSeconds = std::max(2.0, std::atof(argv[i] + 10));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    QCoreApplication app(argc, argv);
    const int cores = QThread::idealThreadCount();
    const bool extensions = Sha256Compressor::best() == Sha256Compressor::Backend::ShaExtensions;
    std::printf("window=%.1fs warm_up=%.1fs rounds=%d cores=%d hasher=%s load_before=%s\n",
                windowSeconds, kWarmUpMs / 1000.0, rounds, cores,
                extensions ? "SHA extensions" : "OpenSSL", loadAverage().c_str());
    std::fflush(stdout);
    std::vector<Row> rows{
        {"(a) digest2 pairs, 1 thread", [] { return onThreads(1, hasherPairRate); }},
        {"(a) digest2 pairs, 2 threads", [] { return onThreads(2, hasherPairRate); }},
        {"(b) OpenSSL SHA256() x2", [] { return onThreads(1, plainRate<oneShotSha256>); }},
        {"(b') OpenSSL SHA256_CTX x2", [] { return onThreads(1, plainRate<contextSha256>); }},
        {"full speed, 1 worker", [] { return fullSpeedRate(1); }},
        {"full speed, 2 workers", [] { return fullSpeedRate(2); }},
    };
    for (int r = 0; r < rounds; ++r) {
        for (Row& row : rows)
            row.rounds.push_back(row.measure());
    }
    printTable(rows, rows[0], rows[2], rows[3]);
    std::printf("load_after=%s\n", loadAverage().c_str());
    if (cores <= 2)
        std::printf("note: 2 workers on %d cores share them with the bench's own thread and whatever "
                    "else the machine runs\n", cores);
    return 0;
}
