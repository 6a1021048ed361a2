// A start with many found tickets the node never answered for, and one interrupted job
// to resume (auto-start on): the profile's job store is planted with both, then the
// home screen is made over its own coordinator (offscreen, 1 core), as the app's start
// makes it. Each run prints how long from the screen's making until the interrupted
// job was resumed and until every ticket's line was up, and the longest stall of the
// UI thread meanwhile (a 10 ms timer measuring how late it fires).
//
//   bench_unconfirmed_start [--runs=N] [--tickets=T]
//
// Run it in a profile of its own with a keyring, as the tests are:
//   /work/tools/in-test-env "$PWD" build/release/bench/bench_unconfirmed_start
#include "app/app_context.h"
#include "app/miner_app_home.h"
#include "bench_support.h"
#include "models/node_settings.h"
#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "services/background_service.h"
#include "services/mining_job_service.h"
#include "services/mining_service.h"
#include "support/unconfirmed_tickets.h"

#include <QApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QElapsedTimer sinceMaking;
qint64 resumedNs = -1;

void noteResume(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (resumedNs < 0 && message.startsWith(QLatin1String("Resuming interrupted job")))
        resumedNs = sinceMaking.nsecsElapsed();
}

void plant(int tickets)
{
    const QList<MiningJob> jobs = interruptedAndUnconfirmed(tickets);
    JobDatabase database(MiningJobService::defaultDatabasePath());
    QCoro::waitFor(database.replaceAll(jobs));
    PreferencesStore& prefs = PreferencesStore::instance();
    for (const char* key : {"job_outcomes", "dismissed_ticket_reminders"})
        prefs.remove(QString::fromLatin1(key));
    prefs.setTextList(QStringLiteral("interrupted_jobs"), {QStringLiteral("interrupted")});
    NodeSettings settings = QCoro::waitFor(NodeSettings::load());
    settings.autoStartJobs = true;
    settings.cpuCores = 1;
    QCoro::waitFor(settings.save());
    QCoro::waitFor(prefs.flushed());
}

void run(int number, int tickets)
{
    plant(tickets);
    auto mining = std::make_unique<MiningService>();
    runEventLoopFor(300); // the coordinator's own start settles first
    BackgroundMiningService background;
    UiStallProbe probe;

    resumedNs = -1;
    sinceMaking.start();
    AppContext context({.idle = nullptr, .power = nullptr, .autostart = Autostart(QString())});
    auto home = std::make_unique<MinerAppHome>(*mining, background, context);
    home->resize(1280, 800);
    home->show();
    while (home->outcomeJobIds().size() < tickets || resumedNs < 0)
        runEventLoopFor(1);
    const double linedMs = double(sinceMaking.nsecsElapsed()) / 1e6;
    std::printf("run=%d tickets=%d to_resume_ms=%.0f to_all_lines_ms=%.0f ui_stall_max_ms=%.1f\n", number, tickets,
                double(resumedNs) / 1e6, linedMs, probe.worstLateMs());
    std::fflush(stdout);
    home.reset();
    QCoro::waitFor(PreferencesStore::instance().flushed());
    while (mining->jobStore().isBusy())
        runEventLoopFor(10);
    mining.reset();
    runEventLoopFor(300);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    int tickets = 2402;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--tickets=", 10) == 0)
            tickets = std::atoi(argv[i] + 10);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorix"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorixMinerBench"));
    qInstallMessageHandler(noteResume); // the log is only looked at, not printed
    for (int i = 1; i <= runs; ++i)
        run(i, tickets);
    return 0;
}
