// The whole coordinator under load: J jobs of 4 workers each at a given speed and
// difficulty 65 (never solved), as the app runs them. For each configuration it prints
// the attempts per second achieved against nominal, the process's CPU in cores, and
// how long a no-op posted to the UI thread every 10 ms waits to run (median and 99th
// percentile): what a click or a redraw would wait for while mining.
//
// Then every core at full speed, as the app's "full" power runs them, against
// quorix-mine --full-speed on as many cores in the same run: the attempts per second of
// each, their ratio, and the UI thread's delays (median, 99th percentile and worst).
//
//   bench_mining_load [--seconds=N] [--full-speed-only]
#include "bench_support.h"
#include "headless_rate.h"
#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "utils/start_detached.h"
#include "utils/worker_isolate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWorkersPerJob = 4;
constexpr int kWarmUpMs = 3000;
bool serviceReady = false;

// Log lines would cost the UI thread what the app's own log costs it; only the one
// that says the coordinator is ready matters here.
void watchLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("Mining service initialized")))
        serviceReady = true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Delays of queued no-ops posted every 10 ms while it exists, in milliseconds.
class UiProbe {
public:
    UiProbe()
    {
        _clock.start();
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
            const qint64 postedNs = _clock.nsecsElapsed();
            QMetaObject::invokeMethod(&_timer, [this, postedNs] {
                _delaysMs.push_back(double(_clock.nsecsElapsed() - postedNs) / 1e6);
            }, Qt::QueuedConnection);
        });
        _timer.start(10);
    }
    const std::vector<double>& delaysMs() const { return _delaysMs; }

private:
    QElapsedTimer _clock;
    QTimer _timer;
    std::vector<double> _delaysMs;
};

void runConfiguration(MiningService& service, int jobs, double speed, int windowMs)
{
    QStringList ids;
    for (int j = 0; j < jobs; ++j) {
        const QString id = QStringLiteral("load-%1-%2-%3").arg(jobs).arg(speed).arg(j);
        ids.append(id);
        startDetached(service.startMining({.jobId = id, .content = QString(64, u'c'),
                                           .leader = QString(40, u'a'), .owner = QString(40, u'b'),
                                           .height = 812345, .rewardType = "1", .difficulty = 65,
                                           .startNonce = 0, .endNonce = 1'000'000'000'000,
                                           .speedMultiplier = speed}),
                      id);
    }
    runEventLoopFor(kWarmUpMs);

    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::vector<double> delays;
    {
        UiProbe probe;
        runEventLoopFor(windowMs);
        delays = probe.delaysMs();
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cores = (processCpuSeconds() - cpuStart) / elapsed;
    double achieved = 0.0;
    for (const QString& id : ids)
        achieved += service.getJobRate(id, windowMs);
    const double nominal = jobs * kWorkersPerJob * speed * 10'000.0;

    service.dispose();
    while (WorkerIsolate::liveCount() > 0)
        runEventLoopFor(5);
    std::printf("jobs=%d workers=%d speed=%.1f achieved=%.0f nominal=%.0f ratio=%.4f cpu=%.3f "
                "ui_p50_ms=%.2f ui_p99_ms=%.2f\n",
                jobs, kWorkersPerJob, speed, achieved, nominal, achieved / nominal, cores,
                percentile(delays, 0.50), percentile(delays, 0.99));
    std::fflush(stdout);
}

void runFullSpeed(MiningService& service, int windowMs)
{
    const int cores = QThread::idealThreadCount();
    const double headless = headlessFullSpeedRate(cores, kWarmUpMs, windowMs);
    service.updateCpuCores(cores);
    service.applyPolicy({true, PolicyDecision::Pause::None, QStringLiteral("Full speed")});
    const QString id = QStringLiteral("full-%1").arg(cores);
    startDetached(service.startMining({.jobId = id, .content = QString(64, u'c'), .leader = QString(40, u'a'),
                                       .owner = QString(40, u'b'), .height = 812345, .rewardType = "1",
                                       .difficulty = 65, .startNonce = 0, .endNonce = 1'000'000'000'000}),
                  id);
    runEventLoopFor(kWarmUpMs);
    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::vector<double> delays;
    {
        UiProbe probe;
        runEventLoopFor(windowMs);
        delays = probe.delaysMs();
    }
    const double cpu = (processCpuSeconds() - cpuStart) / (double(wall.nsecsElapsed()) / 1e9);
    const double app = service.getJobRate(id, windowMs);
    service.dispose();
    service.applyPolicy({});
    while (WorkerIsolate::liveCount() > 0)
        runEventLoopFor(5);
    std::printf("full_speed workers=%d app=%.0f per_core=%.0f quorix_mine=%.0f ratio=%.4f cpu=%.3f "
                "ui_p50_ms=%.2f ui_p99_ms=%.2f ui_max_ms=%.2f\n",
                cores, app, app / cores, headless, headless > 0 ? app / headless : 0.0, cpu,
                percentile(delays, 0.50), percentile(delays, 0.99), percentile(delays, 1.0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int windowMs = 10'000;
    bool fullSpeedOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            windowMs = int(std::atof(argv[i] + 10) * 1000);
        fullSpeedOnly = fullSpeedOnly || std::strcmp(argv[i], "--full-speed-only") == 0;
    }
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(watchLog);
    QTemporaryDir folder;
    PreferencesStore preferences(folder.filePath("preferences.json"));
    PreferencesStore::setInstance(&preferences);

    MiningService service;
    while (!serviceReady)
        runEventLoopFor(10);
    service.updateCpuCores(kWorkersPerJob);
    for (const double speed : {1.0, 5.0}) {
        for (const int jobs : {1, 4, 16}) {
            if (!fullSpeedOnly)
                runConfiguration(service, jobs, speed, windowMs);
        }
    }
    runFullSpeed(service, windowMs);
    PreferencesStore::setInstance(nullptr);
    return 0;
}
