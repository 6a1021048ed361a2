// A node whose answer never ends: a peer on a thread of its own answers 200 with a
// chunked body that starts {"result": " and goes on in chunks of x's for ever, as fast
// as loopback takes them. For each run it prints how much the peer got to send before
// the miner closed the connection, how far the process's resident memory grew, the
// longest stall of the UI thread (a 10 ms timer measuring how late it fires), the time
// until the request failed, and the failure's text.
//
//   bench_endless_answer [--runs=N]
#include "bench_support.h"
#include "services/node_service.h"
#include "support/chunked_http_peer.h"
#include "utils/miner_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

QCoro::Task<void> request(NodeSettings settings, QString* outcome)
{
    const QString method = QStringLiteral("getsupportableleader");
    const NodeService::Json params = NodeService::Json::array();
    NodeService service;
    try {
        auto call = service.makeRpcRequestWith(settings, method, params);
        co_await std::move(call);
        *outcome = QStringLiteral("(answered)");
    } catch (const std::exception& e) {
        *outcome = errorText(e);
    }
}

void run(int number)
{
    ChunkedHttpPeer peer(R"({"result": ")", 12, ChunkedHttpPeer::End::Never);
    NodeSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = peer.port();
    settings.useSsl = false;
    const qint64 rssBefore = memoryKb("VmRSS");
    const qint64 peakBefore = memoryKb("VmHWM");
    QElapsedTimer clock;
    clock.start();
    UiStallProbe probe;

    QString outcome;
    const QCoro::Task<void> pending = request(settings, &outcome);
    while (outcome.isEmpty())
        runEventLoopFor(1);
    const double failedAfterMs = double(clock.nsecsElapsed()) / 1e6;
    while (!peer.clientClosed())
        runEventLoopFor(1);
    runEventLoopFor(50); // a last tick or two of the probe after the end

    std::printf("run=%d peer_sent_mb=%.1f rss_growth_mb=%.1f peak_growth_mb=%.1f ui_stall_max_ms=%.1f "
                "time_to_failure_ms=%.0f failure=\"%s\"\n",
                number, double(peer.bytesSent()) / (1024 * 1024), double(probe.rssMaxKb() - rssBefore) / 1024,
                double(memoryKb("VmHWM") - peakBefore) / 1024, probe.worstLateMs(), failedAfterMs,
                qPrintable(outcome));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::atoi(argv[i] + 7);
    }
    QCoreApplication app(argc, argv);
    // The service's log lines are not what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (int i = 1; i <= runs; ++i)
        run(i);
    return 0;
}
