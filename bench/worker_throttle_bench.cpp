// How close throttled workers come to their nominal rate (100 attempts per 10 ms tick
// at speed 1.0) and what each costs in CPU, for growing numbers of workers on this
// machine. Difficulty 65 never succeeds, so every worker scans for the whole window.
//
//   bench_worker_throttle [--seconds=N] [benchmark flags]
#include "bench_support.h"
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

// Spawns the workers, lets them scan for the window, pauses them and sums how far
// each got from the nonces in their "paused" reports. The window runs from the first
// spawn to the last "paused", so start-up and shutdown costs count against the rate.
void BM_ThrottledWorkers(benchmark::State& state)
{
    const int workers = int(state.range(0));
    for (auto _ : state) {
        ReceivePort port;
        std::vector<SendPort*> inbound;
        qint64 attempts = 0;
        int paused = 0;
        QObject::connect(&port, &ReceivePort::received, [&](const QVariantMap& m) {
            if (m.contains("port"))
                inbound.push_back(m.value("port").value<SendPort*>());
            else if (m.value("status") == "paused") {
                attempts += m.value("lastProcessedNonce").toLongLong() + 1;
                ++paused;
            }
        });
        // Workers scan from the moment they spawn, so the window opens before the first.
        const double cpuStart = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<WorkerIsolate>> isolates;
        for (int w = 0; w < workers; ++w) {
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

        const double achieved = attempts / elapsed;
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
