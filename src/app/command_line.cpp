#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

std::optional<int> CommandLine::answer(int argc, char** argv)
{
    // A core application only, and only for as long as the answer takes.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorix-miner"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIX_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Mines support tickets for the Quorix network and broadcasts them to your node."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption({QStringLiteral("minimized"),
                      QStringLiteral("Start in the system tray, or minimised where the desktop has no tray.")});
    const auto print = [](FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); };
    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, parser.errorText() + QStringLiteral("\n\n") + parser.helpText());
        return kUsageError;
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("quorix-miner %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

bool CommandLine::startsMinimized(const QStringList& arguments)
{
    return arguments.mid(1).contains(QStringLiteral("--minimized"));
}
