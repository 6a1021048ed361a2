// Time from launch until the home screen is ready, and the memory then, over a profile
// holding N stored jobs. Each start is a process of its own over a profile of its own,
// as a user's launch is: the parent plants the profile, starts the child, and times
// until the child says it is ready.
//
//   bench_startup               the table (0, 10,000 and 100,000 jobs, and a first start
//                               after an upgrade with 10,000 and 100,000 jobs in the
//                               preferences, which the start moves into the database;
//                               then the starts after that first one, and what a change
//                               of a setting writes)
//   bench_startup --after-upgrade   only the empty profile and the starts after an upgrade
//   bench_startup --plant N [--earlier]   (internal) stores N jobs in $HOME's profile
//   bench_startup --start                 (internal) starts the app there
//   bench_startup --change-setting        (internal) changes a setting there and prints
//                                         the size of the document it wrote
#include "app/app_context.h"
#include "app/app_tray.h"
#include "app/finish_shutdown.h"
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "app/start_up.h"
#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "sample_jobs.h"
#include "services/mining_job_service.h"
#include "utils/start_detached.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 3;

// Resident and peak resident memory of this process, in MB.
std::pair<double, double> residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {0, 0};
    const QString text = QString::fromLatin1(status.readAll());
    const auto kb = [&text](const char* key) {
        const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(key)));
        return line.match(text).captured(1).toDouble() / 1024.0;
    };
    return {kb("VmRSS"), kb("VmHWM")};
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorix"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorixMiner"));
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false"));
}

int plant(int count, bool earlier)
{
    const QList<MiningJob> jobs = historyJobs(count);
    if (!earlier) {
        JobDatabase database(MiningJobService::defaultDatabasePath());
        QCoro::waitFor(database.replaceAll(jobs));
        return 0;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const MiningJob& job : jobs)
        list.push_back(job.toJson());
    PreferencesStore::instance().setString(QStringLiteral("mining_jobs"), QString::fromStdString(list.dump()));
    QCoro::waitFor(PreferencesStore::instance().flushed());
    return 0;
}

int changeSetting()
{
    PreferencesStore& store = PreferencesStore::instance();
    store.setInt(QStringLiteral("cpu_cores"), store.getInt(QStringLiteral("cpu_cores")).value_or(1) % 2 + 1);
    QCoro::waitFor(store.flushed());
    std::printf("written_bytes=%lld\n", static_cast<long long>(QFileInfo(store.fileName()).size()));
    std::fflush(stdout);
    return 0;
}

// Starts the application as main does and reports once the home screen has painted
// and its start-up reads have answered.
int start(int argc, char** argv, const QElapsedTimer& sinceMain)
{
    QApplication app(argc, argv);
    nameApplication();
    MinerApp::applyLook(app);
    std::unique_ptr<MinerApp> window;
    double shownMs = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        MinerAppHome* home = window ? window->home() : nullptr;
        if (!home)
            return;
        if (shownMs < 0 && home->isVisible() && !home->visibleRegion().isEmpty())
            shownMs = double(sinceMain.nsecsElapsed()) / 1e6;
        if (shownMs < 0 || !home->isReady())
            return;
        poll.stop();
        const auto [rss, peak] = residentMb();
        std::printf("ready shown_ms=%.1f ready_ms=%.1f rss_mb=%.1f peak_rss_mb=%.1f\n", shownMs,
                    double(sinceMain.nsecsElapsed()) / 1e6, rss, peak);
        std::fflush(stdout);
        app.quit();
    });
    poll.start(1);
    AppTray tray;
    AppContext context(AppContext::thisDesktop());
    const bool ending = false; // the figures end with the loop, never half-way through the start
    QTimer::singleShot(0, &app, [&window, &context, &tray, &ending] {
        startDetached(startUp(window, context, tray, false, ending), QStringLiteral("Starting the miner"));
    });
    const int status = app.exec();
    window.reset();
    finishShutdown();
    return status;
}

struct Figures {
    double launchMs = 0; // from the process's start, as the parent saw it
    double shownMs = 0;
    double readyMs = 0;
    double rssMb = 0;
    double peakMb = 0;
};

QProcessEnvironment profileEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// What the child printed.
QByteArray run(const QString& self, const QString& home, const QStringList& arguments)
{
    QProcess child;
    child.setProcessEnvironment(profileEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, arguments);
    if (!child.waitForFinished(600'000) || child.exitCode() != 0)
        qFatal("%s %s failed", qPrintable(self), qPrintable(arguments.join(' ')));
    return child.readAllStandardOutput();
}

// The bytes one change of a setting writes: the whole document, each time.
void reportSettingChange(const char* what, int jobs, const QString& self, const QString& home)
{
    const QByteArray printed = run(self, home, {"--change-setting"});
    const QRegularExpressionMatch match = QRegularExpression("written_bytes=(\\d+)").match(QString::fromLatin1(printed));
    if (!match.hasMatch())
        qFatal("the setting change did not report: %s", printed.constData());
    std::printf("%-13s jobs=%6d setting_change_writes_bytes=%lld\n", what, jobs, match.captured(1).toLongLong());
    std::fflush(stdout);
}

Figures startOnce(const QString& self, const QString& home)
{
    QProcess child;
    child.setProcessEnvironment(profileEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {"--start"});
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(600'000))
        line += child.readAllStandardOutput();
    Figures figures{.launchMs = double(clock.nsecsElapsed()) / 1e6};
    child.waitForFinished(60'000);
    const QRegularExpressionMatch match =
        QRegularExpression("shown_ms=([\\d.]+) ready_ms=([\\d.]+) rss_mb=([\\d.]+) peak_rss_mb=([\\d.]+)")
            .match(QString::fromLatin1(line));
    if (!match.hasMatch())
        qFatal("the app did not report ready: %s", line.constData());
    figures.shownMs = match.captured(1).toDouble();
    figures.readyMs = match.captured(2).toDouble();
    figures.rssMb = match.captured(3).toDouble();
    figures.peakMb = match.captured(4).toDouble();
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* what, int jobs, const std::vector<Figures>& runs)
{
    const auto of = [&runs](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : runs)
            values.push_back(f.*field);
        return median(values);
    };
    std::printf("%-13s jobs=%6d launch_to_ready_ms=%7.1f main_to_shown_ms=%7.1f main_to_ready_ms=%7.1f "
                "rss_mb=%6.1f peak_rss_mb=%6.1f (medians of %zu)\n",
                what, jobs, of(&Figures::launchMs), of(&Figures::shownMs), of(&Figures::readyMs), of(&Figures::rssMb),
                of(&Figures::peakMb), runs.size());
    std::fflush(stdout);
}

// An empty profile, then one that a first start has moved 100,000 earlier jobs out of:
// the starts after that one, and what a setting change writes in each.
void afterUpgrade(const QString& self)
{
    QTemporaryDir empty;
    run(self, empty.path(), {"--plant", "0"});
    std::vector<Figures> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(startOnce(self, empty.path()));
    report("stored", 0, runs);
    reportSettingChange("stored", 0, self, empty.path());

    constexpr int kJobs = 100'000;
    QTemporaryDir profile;
    run(self, profile.path(), {"--plant", QString::number(kJobs), "--earlier"});
    startOnce(self, profile.path()); // the first start: it moves the list
    runs.clear();
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(startOnce(self, profile.path()));
    report("after-upgrade", kJobs, runs);
    reportSettingChange("after-upgrade", kJobs, self, profile.path());
}

int table(const QString& self)
{
    for (const int jobs : {0, 10'000, 100'000}) {
        QTemporaryDir profile;
        run(self, profile.path(), {"--plant", QString::number(jobs)});
        std::vector<Figures> runs;
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(startOnce(self, profile.path()));
        report("stored", jobs, runs);
    }
    // The first start of this version moves the earlier list into the database: once.
    for (const int jobs : {10'000, 100'000}) {
        std::vector<Figures> runs;
        for (int i = 0; i < kRuns; ++i) {
            QTemporaryDir profile;
            run(self, profile.path(), {"--plant", QString::number(jobs), "--earlier"});
            runs.push_back(startOnce(self, profile.path()));
        }
        report("upgraded", jobs, runs);
    }
    afterUpgrade(self);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == "--start")
        return start(argc, argv, sinceMain);
    QCoreApplication app(argc, argv);
    nameApplication();
    if (mode == "--plant")
        return plant(app.arguments().value(2).toInt(), app.arguments().contains("--earlier"));
    if (mode == "--change-setting")
        return changeSetting();
    if (mode == "--after-upgrade") {
        afterUpgrade(QCoreApplication::applicationFilePath());
        return 0;
    }
    return table(QCoreApplication::applicationFilePath());
}
