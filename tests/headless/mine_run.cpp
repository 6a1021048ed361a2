#include "mine_run.h"

#include "support/signal_wait.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace MineTest {

QStringList jobArguments(const QString& range, int difficulty)
{
    return {"--content", kContent, "--leader", kLeader, "--owner", kOwner, "--height", "1000",
            "--reward-type", "1", "--difficulty", QString::number(difficulty), "--timestamp",
            QString::number(kSecond), "--range", range};
}

MineRun::MineRun(const QStringList& arguments, const QString& program, std::function<void()> beforeStart,
                 const QStringList& environment)
{
    if (!environment.isEmpty())
        _process.setEnvironment(QProcess::systemEnvironment() + environment);
    _process.setProgram(program);
    _process.setArguments(arguments);
    if (beforeStart)
        _process.setChildProcessModifier(beforeStart);
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    _process.start();
}

MineRun::~MineRun()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished();
    }
}

bool MineRun::waitForExit(int timeoutMs)
{
    return waitUntil([this] { return _process.state() == QProcess::NotRunning; }, timeoutMs);
}

void MineRun::terminate()
{
    ::kill(pid_t(_process.processId()), SIGTERM);
}

std::optional<Json> MineRun::firstProgress() const
{
    for (const Json& line : _lines)
        if (line.value("event", "") == "progress")
            return line;
    return std::nullopt;
}

std::string MineRun::diagnostics()
{
    return (QString::number(exitCode()) + u' ' + QString::fromUtf8(_process.readAllStandardError().right(2000)))
        .toStdString();
}

std::string MineRun::standardError()
{
    return _process.readAllStandardError().toStdString();
}

void MineRun::read()
{
    _buffer += _process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = _buffer.indexOf('\n')) >= 0) {
        _lines.append(Json::parse(_buffer.left(end).toStdString()));
        _buffer.remove(0, end + 1);
    }
}

Json firstTicket()
{
    MineRun run(jobArguments("0:4294967295") + QStringList{"--full-speed", "--no-broadcast"});
    EXPECT_TRUE(run.waitForExit(300'000));
    EXPECT_EQ(run.exitCode(), 0) << run.diagnostics();
    return run.outcome();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

Json stateOf(const QString& path)
{
    return Json::parse(bytesOf(path).toStdString());
}

} // namespace MineTest
