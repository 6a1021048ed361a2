// Every hasher this CPU has, alone and inside quorix-mine --full-speed, on one core and
// on all cores, against the reference row: TicketHasher::digest2 pairs (two SHA-NI
// messages interleaved, the hot loop before the kernels). quorix-mine runs with the
// hasher forced (QUORIX_HASHER), so each row is one hasher throughout.
//
// Columns, as nanoseconds per attempt on one core (all cores: per core, that is cores
// over the total rate): `alone` the kernel's own scan in a tight loop, `program` the
// whole quorix-mine, `program/alone` the loop's and the program's cost side by side
// (1.00 is no loss), `alone/ref` and `program/ref` against the reference row on 1 core,
// measured in the same round (`ref`, ns per attempt).
//
// Each row is measured `rounds` times, the kernel alone and the program one after the
// other each time; the table shows medians of the rounds (each ratio taken within its
// round), since the machine's other load moves the figures from one minute to the next.
//
//   bench_hashers [--seconds=N] [--rounds=N] [--only=name,name]
#include "bench_support.h"
#include "headless_rate.h"
#include "utils/hasher_choice.h"
#include "utils/ticket_hasher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWarmUpMs = 3000;
int windowMs = 4000;
int rounds = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The reference: digest2 pairs in a tight loop on one thread, attempts a second.
double referenceRate()
{
    const TicketHasher hasher(QString(64, u'c'), QString(40, u'a'), 812345, QString(40, u'b'), 1);
    QElapsedTimer clock;
    clock.start();
    qint64 nonce = 0;
    int found = 0;
    while (clock.elapsed() < windowMs) {
        for (int i = 0; i < 4096; i += 2, nonce += 2) {
            alignas(64) std::array<TicketHasher::Digest, 2> digests;
            digests = hasher.digest2(1'700'000'000, nonce + 1, nonce + 2);
            found += TicketHasher::meetsDifficulty(digests[0], 6) + TicketHasher::meetsDifficulty(digests[1], 6);
        }
    }
    std::printf("%s", found < 0 ? "." : "");
    return double(nonce) / (double(clock.nsecsElapsed()) / 1e9);
}

// The kernel's scan on `threads` threads at once: their total, attempts a second.
double aloneRate(const HashKernel& kernel, int threads)
{
    std::vector<double> rates(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            // Warmed up as long as the program is before its window: a CPU's clock under
            // a load of every core settles over seconds.
            HasherChoice::measure(kernel, 1, kWarmUpMs);
            rates[size_t(t)] = HasherChoice::measure(kernel, 3, windowMs / 3);
        });
    double total = 0;
    for (int t = 0; t < threads; ++t) {
        running[size_t(t)].join();
        total += rates[size_t(t)];
    }
    return total;
}

double ns(double perSecond, int cores)
{
    return perSecond > 0 ? 1e9 * cores / perSecond : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList only;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            windowMs = std::max(2000, int(std::atof(argv[i] + 10) * 1000));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--only=", 7) == 0)
            only = QString::fromLatin1(argv[i] + 7).split(u',');
    }
    QCoreApplication app(argc, argv);
    const int cores = QThread::idealThreadCount();
    const HasherChoice& choice = HasherChoice::current();
    std::printf("window=%.1fs rounds=%d cores=%d chosen=%s load_before=%s\n", windowMs / 1000.0, rounds, cores,
                choice.kernel().name, loadAverage().c_str());
    std::printf("%-10s %5s %8s %8s %13s %9s %11s %8s\n", "hasher", "cores", "alone", "program", "program/alone",
                "alone/ref", "program/ref", "ref");
    for (const HasherChoice::Trial& trial : choice.trials()) {
        const HashKernel& kernel = *trial.kernel;
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(kernel.name)))
            continue;
        const QStringList forced{QStringLiteral("QUORIX_HASHER=%1").arg(kernel.name)};
        for (const int c : {1, cores}) {
            std::array<std::vector<double>, 6> columns;
            for (int r = 0; r < rounds; ++r) {
                const double alone = aloneRate(kernel, c);
                const double program = headlessFullSpeedRate(c, kWarmUpMs, windowMs, forced);
                const double reference = referenceRate();
                const std::array<double, 6> figures{ns(alone, c), ns(program, c), program > 0 ? alone / program : 0,
                                                    ns(alone, c) / ns(reference, 1), ns(program, c) / ns(reference, 1),
                                                    ns(reference, 1)};
                for (size_t i = 0; i < figures.size(); ++i)
                    columns[i].push_back(figures[i]);
            }
            std::printf("%-10s %5d %8.1f %8.1f %13.3f %9.3f %11.3f %8.1f\n", kernel.name, c, median(columns[0]),
                        median(columns[1]), median(columns[2]), median(columns[3]), median(columns[4]),
                        median(columns[5]));
            std::fflush(stdout);
        }
    }
    std::printf("load_after=%s\n", loadAverage().c_str());
    return 0;
}
