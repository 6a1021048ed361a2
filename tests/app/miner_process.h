#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The miner's own binary on a profile of the test's (offscreen, unless `more` says
// otherwise), with what it has said so far, each line with the moment the test heard it.
class Miner {
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        Clock::time_point heardAt;
        QString text;
    };

    explicit Miner(const QString& configHome, const QProcessEnvironment& more = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", configHome);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& name : more.keys())
            environment.insert(name, more.value(name));
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this] { _take(); });
        process.start(QStringLiteral(QUORIX_MINER_PATH));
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
