// What making an identity, checking the password and handling a long identity list cost.
//
//   bench_identity [benchmark flags]
#include "bench_support.h"
#include "qt_benchmark_main.h"
#include "models/identity.h"
#include "models/identity_list.h"
#include "services/identity_service.h"
#include "utils/key_wrap.h"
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

// One unlock: the password stretched with Argon2id and the master key opened with the
// result, as the identity service does once a run (off the UI thread). Arguments: passes,
// MiB; the default cost is the row marked "default".
void BM_Unlock(benchmark::State& state)
{
    const KeyWrap::Cost cost{.ops = static_cast<unsigned long long>(state.range(0)),
                             .memoryBytes = std::size_t(state.range(1)) << 20};
    KeyWrap::setCost(cost);
    const SecretBytes key = SecretBytes::random(32);
    const QString stored = KeyWrap::wrap(key, "correct horse battery staple");
    KeyWrap::setCost(KeyWrap::kDefaultCost);
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyWrap::unwrap(stored, "correct horse battery staple"));
    const bool chosen = cost.ops == KeyWrap::kDefaultCost.ops && cost.memoryBytes == KeyWrap::kDefaultCost.memoryBytes;
    state.SetLabel(chosen ? "default" : "");
}
BENCHMARK(BM_Unlock)
    ->ArgsProduct({{1, 2, 3}, {64, 128, 256}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// One check of a password against the PBKDF2 hash that earlier versions stored (600,000
// iterations), until it gives way to the wrapped key.
void BM_PasswordVerify(benchmark::State& state)
{
    const QString stored = PasswordHash::create("correct horse battery staple");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify("correct horse battery staple", stored));
}
BENCHMARK(BM_PasswordVerify)->Unit(benchmark::kMillisecond)->Iterations(5);

// An export document of that many profile IDs.
nlohmann::ordered_json exportEntries(int count)
{
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int n = 1; n <= count; ++n)
        entries.push_back({{"name", "Imported " + std::to_string(n)},
                           {"address", QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0')).toStdString()}});
    return entries;
}

// The step of a JSON import that runs on the UI thread: which entries are new, with ids
// of their own, all made within a few milliseconds.
void BM_ImportNewEntries(benchmark::State& state)
{
    const nlohmann::ordered_json entries = exportEntries(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentityService::_newFromDocument(entries, {}));
}
BENCHMARK(BM_ImportNewEntries)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The stored list read and written whole, as every change does (imported identities).
void BM_IdentityListParse(benchmark::State& state)
{
    const QByteArray stored = IdentityList::encode(IdentityService::_newFromDocument(exportEntries(int(state.range(0))), {}));
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentityList::parse(stored));
    state.SetLabel(QStringLiteral("%1 MB").arg(double(stored.size()) / (1 << 20), 0, 'f', 1).toStdString());
}
BENCHMARK(BM_IdentityListParse)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdentityListEncode(benchmark::State& state)
{
    const QList<Identity> identities = IdentityService::_newFromDocument(exportEntries(int(state.range(0))), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentityList::encode(identities));
}
BENCHMARK(BM_IdentityListEncode)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithQt(argc, argv);
}
