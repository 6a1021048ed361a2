// What reading the preferences document costs as it grows: a store opened over a
// document of N keys (the form a long job history once took, a value per key).
//
//   bench_preferences [benchmark flags]
#include "qt_benchmark_main.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_OpenDocument(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QByteArray text = "{";
    for (qint64 i = 0; i < state.range(0); ++i) {
        text += i ? ",\n" : "\n";
        text += QStringLiteral(R"(  "key_%1": {"id": "%1", "status": "completed", "progress": [%1, 2, 3]})").arg(i).toUtf8();
    }
    text += "\n}\n";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    for (auto _ : state) {
        PreferencesStore store(path);
        benchmark::DoNotOptimize(store.contains("key_0"));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_OpenDocument)->Arg(17'000)->Arg(34'000)->Arg(68'000)->Arg(136'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithQt(argc, argv);
}
