// quorix-mine: the miner without a window, for servers and for the tasks of a cluster
// scheduler. Exit codes: 0 ticket found and accepted (or found, with --no-broadcast),
// 1 failure, 2 bad arguments, 3 slice used up, 4 found but the node did not take it,
// 143, 130 and 129 stopped by SIGTERM, SIGINT or SIGHUP with the state saved.
#include "headless/hasher_bench.h"
#include "headless/headless_miner.h"
#include "platform/private_files.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "utils/hasher_choice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define STDOUT_FILENO _fileno(stdout)
#else
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    PrivateFiles::restrictProcess(); // the state holds the job and its ticket
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("quorix-mine"));
    app.setApplicationVersion(QStringLiteral(QUORIX_VERSION));
    const QStringList arguments = app.arguments();
    if (arguments.contains("--help") || arguments.contains("-h")) {
        std::fputs(qPrintable(MineOptions::usage()), stdout);
        return 0;
    }
    if (arguments.contains("--version")) {
        std::printf("quorix-mine %s\n", QUORIX_VERSION);
        return 0;
    }
    if (const std::optional<HasherBench::Request> bench = HasherBench::requested(arguments)) {
        if (bench->fault) {
            std::fprintf(stderr, "quorix-mine: %s\n", qPrintable(*bench->fault));
            return HeadlessMiner::kBadArguments;
        }
        std::fputs(qPrintable(HasherBench::run(bench->seconds)), stdout);
        return 0;
    }
    const auto parsed = MineOptions::parse(arguments, QProcessEnvironment::systemEnvironment());
    if (const auto* fault = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "quorix-mine: %s\nquorix-mine --help lists the options.\n", qPrintable(*fault));
        return HeadlessMiner::kBadArguments;
    }
    const MineOptions& options = std::get<MineOptions>(parsed);
    // A hasher asked for by name that this computer cannot run is not silently replaced.
    if (const std::optional<QString>& refusal = HasherChoice::current().refusal()) {
        std::fprintf(stderr, "quorix-mine: %s\n", qPrintable(*refusal));
        return HeadlessMiner::kBadArguments;
    }

    // On the descriptor, not the FILE: stdio would hold a pipe's lines back until exit.
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return HeadlessMiner::kFailed;
    MineOutput output(out, options.json || !Terminal::isInteractive(stdout));
    HeadlessMiner miner(options, output);
    StopSignals stops;
    QObject::connect(&stops, &StopSignals::stopRequested, &miner, &HeadlessMiner::stop);
    QObject::connect(&miner, &HeadlessMiner::finished, &app, [](int code) { QCoreApplication::exit(code); });
    QTimer::singleShot(0, &miner, &HeadlessMiner::start);
    return app.exec();
}
