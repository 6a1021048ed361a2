// Cost of one addJob as the store grows: every change re-encodes the whole list and
// rewrites the preferences file (atomically: written beside it, then renamed).
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

MiningJob sampleJob(int i)
{
    return MiningJob{.id = QString::number(1'700'000'000'000LL + i), .content = QString(64, u'c'),
                     .leader = QString(40, u'a'), .owner = QString(40, u'b'), .height = 812345,
                     .rewardType = "1", .difficulty = 6, .startNonce = 0, .endNonce = 2147483647,
                     .startTime = LocalDateTime::now(), .lastTriedNonce = 123456,
                     .workerLastNonces = {{0, 10499}, {1, 20999}}, .speedMultiplier = 1.0};
}

void BM_addJob(benchmark::State& state)
{
    QTemporaryDir dir;
    PreferencesStore store(dir.filePath("prefs.ini"));
    PreferencesStore::setInstance(&store);
    const int stored = int(state.range(0));
    QList<MiningJob> jobs;
    for (int i = 0; i < stored; ++i)
        jobs.append(sampleJob(i));
    QCoro::waitFor(MiningJob::saveAll(jobs));

    MiningJobService service;
    QCoro::waitFor(service.getAllJobs()); // load outside the timing
    MiningJob changed = sampleJob(stored / 2);
    for (auto _ : state) {
        changed.lastTriedNonce += 1; // replaces a stored job, so the list keeps its size
        QCoro::waitFor(service.addJob(changed));
    }
    state.counters["file_bytes"] = double(store.getString("mining_jobs")->size());
    PreferencesStore::setInstance(nullptr);
}
BENCHMARK(BM_addJob)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false")); // one line per add
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
