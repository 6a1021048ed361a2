#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <csignal>
#include <optional>

#include <grp.h>
#include <unistd.h>

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How a test starts the miner: as a desktop starts it for this user, offscreen, unless
// it says otherwise.
struct MinerStart {
    std::optional<uid_t> asUser = std::nullopt; // as root, for this user
    QString program = QStringLiteral(QUORIX_MINER_PATH);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bool onTestDisplay = false; // on the X display of the xcb runs
};

// The miner's own binary on a profile of the test's, with what it has said so far, each
// line with the moment the test heard it.
class Miner {
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        Clock::time_point heardAt;
        QString text;
    };

    explicit Miner(const QString& configHome, const MinerStart& how = {})
    {
        QProcessEnvironment given = how.environment;
        given.insert("XDG_CONFIG_HOME", configHome);
        given.insert("QT_QPA_PLATFORM", how.onTestDisplay ? "xcb" : "offscreen");
        if (how.onTestDisplay)
            given.insert("DISPLAY", qEnvironmentVariable("QUORIX_TEST_DISPLAY"));
        process.setProcessEnvironment(given);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this] { _take(); });
        // A test run in a shell's background ignores SIGINT, which the miner would inherit.
        process.setChildProcessModifier([asUser = how.asUser] {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            if (asUser && (::setgroups(0, nullptr) != 0 || ::setgid(*asUser) != 0 || ::setuid(*asUser) != 0))
                ::_exit(126);
        });
        process.start(how.program);
    }
    ~Miner()
    {
        process.kill();
        process.waitForFinished();
    }
    const QString& said()
    {
        _take();
        return _told;
    }
    // Whole lines only: a line still being written is heard once it ends.
    const QList<Line>& lines()
    {
        _take();
        return _lines;
    }
    QProcess process;

private:
    void _take()
    {
        const QByteArray more = process.readAllStandardError();
        if (more.isEmpty())
            return;
        _bytes += more;
        _told = QString::fromUtf8(_bytes);
        const Clock::time_point now = Clock::now();
        for (qsizetype end = _bytes.indexOf('\n', _lineStart); end >= 0; end = _bytes.indexOf('\n', _lineStart)) {
            _lines.append({now, QString::fromUtf8(_bytes.mid(_lineStart, end - _lineStart))});
            _lineStart = end + 1;
        }
    }

    QByteArray _bytes;
    qsizetype _lineStart = 0;
    QString _told;
    QList<Line> _lines;
};
