// How close throttled workers come to their nominal rate (100 attempts per 10 ms tick
// at speed 1.0) and what each costs in CPU, for growing numbers of workers on this
// machine. Difficulty 65 never succeeds, so every worker scans for the whole window.
//
//   bench_worker_throttle [--seconds=N] [benchmark flags]
#include "bench_support.h"
#include "qt_benchmark_main.h"
#include "services/mining_worker_isolate.h"
#include "utils/message_port.h"
#include "utils/worker_isolate.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

double windowSeconds = 10.0;
constexpr double kSpeed = 1.0;
constexpr qint64 kBatch = 1'000'000'000;

// Spawns the workers, lets them scan for the window, pauses them and takes how far
// each got from the nonces in its "paused" report. Each worker's own window runs from
// just before its spawn to the arrival of its "paused" report, so its start-up and
// shutdown count against its rate, but not the time the bench spends spawning the
// others (about 0.5 ms a worker here: 128 ms before the last of 256 has started).
void BM_ThrottledWorkers(benchmark::State& state)
{
    const int workers = int(state.range(0));
    for (auto _ : state) {
        ReceivePort port;
        std::vector<SendPort*> inbound;
        struct Window {
            qint64 fromNs = 0;
            qint64 toNs = 0;
            qint64 attempts = 0;
        };
        std::vector<Window> windows(size_t(workers), Window{});
        int paused = 0;
        const double cpuStart = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&port, &ReceivePort::received, [&](const QVariantMap& m) {
            if (m.contains("port")) {
                inbound.push_back(m.value("port").value<SendPort*>());
            } else if (m.value("status") == "paused") {
                Window& w = windows[size_t(m.value("workerId").toInt())];
                w.toNs = clock.nsecsElapsed();
                w.attempts = m.value("lastProcessedNonce").toLongLong() + 1;
                ++paused;
            }
        });
        std::vector<std::unique_ptr<WorkerIsolate>> isolates;
        for (int w = 0; w < workers; ++w) {
            windows[size_t(w)].fromNs = clock.nsecsElapsed();
            isolates.emplace_back(MiningWorkerIsolate::spawn(
                {{"sendPort", QVariant::fromValue<QObject*>(&port)}, {"workerId", w},
                 {"jobId", "bench"}, {"content", QString(64, u'c')}, {"leader", QString(40, u'a')},
                 {"height", 812345}, {"owner", QString(40, u'b')}, {"rewardType", "1"},
                 {"difficulty", 65}, {"startNonce", 0}, {"endNonce", kBatch}}));
        }
        while (int(inbound.size()) < workers)
            runEventLoopFor(5);
        runEventLoopFor(std::max(0, int(windowSeconds * 1000 - clock.elapsed())));
        for (SendPort* p : inbound)
            p->send({{"command", "pause"}});
        while (paused < workers)
            runEventLoopFor(5);
        const double elapsed = clock.nsecsElapsed() / 1e9;
        const double cpu = processCpuSeconds() - cpuStart;

        isolates.clear();
        while (WorkerIsolate::liveCount() > 0)
            runEventLoopFor(5);

        double achieved = 0;
        for (const Window& w : windows)
            achieved += w.attempts / ((w.toNs - w.fromNs) / 1e9);
        const double nominal = workers * kSpeed * 10'000.0;
        const double cpuPerWorker = cpu / elapsed / workers;
        state.SetIterationTime(elapsed);
        state.counters["achieved"] = achieved;
        state.counters["ratio"] = achieved / nominal;
        state.counters["cpu_per_worker"] = cpuPerWorker;
        std::printf("workers=%d speed=%.1f achieved=%.0f nominal=%.0f ratio=%.4f cpu_per_worker=%.4f\n",
                    workers, kSpeed, achieved, nominal, achieved / nominal, cpuPerWorker);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ThrottledWorkers)
    ->Arg(1)->Arg(8)->Arg(64)->Arg(256)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            windowSeconds = std::atof(argv[i] + 10);
    }
    return runBenchmarksWithQt(argc, argv);
}
