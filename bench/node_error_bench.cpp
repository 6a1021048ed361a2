// A node that refuses a found ticket with a long error message: the home screen mines
// a job at difficulty 3 on its own coordinator, the ticket goes to a peer (on a thread
// of its own) that answers 200 with {"error": {"code": -26, "message": <N characters>}},
// and the refusal is stored in the job's record, in the outcome line and in the
// message, as in the app. Each run prints how far the process's resident memory grew
// over what it was just before the run (read every 10 ms), the longest stall of the UI
// thread (a 10 ms timer measuring how late it fires) from the job's start until its
// line was up and stored, and how long the stored error and the line's text are.
//
//   bench_node_error [--runs=N] [--message-mb=M]
//
// Run it in a profile of its own with a keyring, as the tests are:
//   /work/tools/in-test-env "$PWD" build/release/bench/bench_node_error
#include "app/app_context.h"
#include "app/miner_app_home.h"
#include "bench_support.h"
#include "models/node_settings.h"
#include "platform/preferences_store.h"
#include "services/background_service.h"
#include "services/mining_service.h"
#include "support/chunked_http_peer.h"
#include "widgets/job_outcome_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QByteArray refusal(qsizetype messageChars)
{
    const nlohmann::ordered_json error = {{"code", -26}, {"message", std::string(size_t(messageChars), 'e')}};
    return QByteArray::fromStdString(nlohmann::ordered_json{{"result", nullptr}, {"error", error}, {"id", 1}}.dump());
}

void run(int number, MiningService& mining, MinerAppHome& home, qsizetype messageChars)
{
    ChunkedHttpPeer node(refusal(messageChars), 64 * 1024, ChunkedHttpPeer::End::LastChunk);
    NodeSettings settings = QCoro::waitFor(NodeSettings::load());
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = node.port();
    settings.useSsl = false;
    QCoro::waitFor(settings.save());
    runEventLoopFor(200); // what the save set off settles first
    const qint64 rssBefore = memoryKb("VmRSS");

    UiStallProbe probe;
    QElapsedTimer clock;
    clock.start();
    home.createJob("0x" + QString(64, u'0'), QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"),
                   QString(40, u'b'), 1000, QStringLiteral("1"), 3, 0, 100'000'000);
    const QString jobId = home.shownJobIds().last();
    const auto line = [&] { return home.findChild<JobOutcomeLine*>(QStringLiteral("outcomeLine_") + jobId); };
    std::optional<MiningJob> stored;
    while (!line() || !stored || !stored->broadcastError) {
        runEventLoopFor(5);
        if (line())
            stored = QCoro::waitFor(mining.getJob(jobId));
    }
    const double doneMs = double(clock.nsecsElapsed()) / 1e6;
    runEventLoopFor(300); // the message and the line laid out and drawn

    std::printf("run=%d message_chars=%lld rss_growth_mb=%.1f ui_stall_max_ms=%.1f stored_error_chars=%lld "
                "line_chars=%lld time_to_line_ms=%.0f\n",
                number, qint64(messageChars), double(probe.rssMaxKb() - rssBefore) / 1024, probe.worstLateMs(),
                qint64(stored->broadcastError->size()), qint64(line()->outcome().detail.size()), doneMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    double messageMb = 3.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--message-mb=", 13) == 0)
            messageMb = std::atof(argv[i] + 13);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorix"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorixMinerBench"));
    // The services' log lines are not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false"));

    MiningService mining;
    mining.updateCpuCores(1);
    BackgroundMiningService background;
    AppContext context({.idle = nullptr, .power = nullptr, .autostart = Autostart(QString())});
    MinerAppHome home(mining, background, context);
    home.resize(1280, 800);
    home.show();
    while (!home.isReady())
        runEventLoopFor(10);
    run(0, mining, home, 100); // a short refusal first: what any failed broadcast costs
    for (int i = 1; i <= runs; ++i)
        run(i, mining, home, qsizetype(messageMb * 1024 * 1024));
    return 0;
}
