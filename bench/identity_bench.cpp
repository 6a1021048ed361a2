// What making an identity and checking the password cost.
//
//   bench_identity [benchmark flags]
#include "bench_support.h"
#include "models/identity.h"
#include "utils/password_hash.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// One whole Identity.generate as the app runs it: seed, Fortuna, key check, public key,
// profile ID, WIF, on a thread of its own and back.
void BM_IdentityGenerate(benchmark::State& state)
{
    for (auto _ : state) {
        bool done = false;
        auto run = [&done]() -> QCoro::Task<void> {
            const Identity identity = co_await Identity::generate("bench");
            benchmark::DoNotOptimize(identity.address);
            done = true;
        };
        auto task = run();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_IdentityGenerate)->Unit(benchmark::kMicrosecond);

// One verifyPassword against the stored PBKDF2 form (600,000 iterations).
void BM_PasswordVerify(benchmark::State& state)
{
    const QString stored = PasswordHash::create("correct horse battery staple");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify("correct horse battery staple", stored));
}
BENCHMARK(BM_PasswordVerify)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
