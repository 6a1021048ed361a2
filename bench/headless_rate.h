#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <utility>
#include <vector>

// quorix-mine --full-speed on `cores` cores, never finding (difficulty 64): attempts per
// second over `windowMs` after `warmUpMs`, from the counts it prints each second.
// `environment` holds extra variables ("NAME=value"), such as QUORIX_HASHER.
inline double headlessFullSpeedRate(int cores, int warmUpMs, int windowMs, const QStringList& environment = {})
{
    QProcess mine;
    mine.setProgram(QStringLiteral(QUORIX_MINE_PATH));
    mine.setArguments({"--content", "0x" + QString(64, u'c'), "--leader", QString(40, u'a'), "--owner",
                       QString(40, u'b'), "--height", "812345", "--reward-type", "1", "--difficulty", "64",
                       "--range", "0:4000000000", "--cores", QString::number(cores), "--full-speed", "--json",
                       "--no-broadcast"});
    if (!environment.isEmpty())
        mine.setEnvironment(QProcess::systemEnvironment() + environment);
    mine.setStandardErrorFile(QProcess::nullDevice());
    mine.start();
    if (!mine.waitForStarted())
        return 0.0;
    QElapsedTimer wall;
    wall.start();
    std::vector<std::pair<double, double>> counts; // (seconds, tried) within the window
    while (wall.elapsed() < warmUpMs + windowMs && mine.state() == QProcess::Running) {
        mine.waitForReadyRead(100);
        while (mine.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(mine.readLine()).object();
            if (line.value("event").toString() == u"progress" && wall.elapsed() >= warmUpMs)
                counts.emplace_back(double(wall.nsecsElapsed()) / 1e9, line.value("tried").toDouble());
        }
    }
    mine.terminate();
    mine.waitForFinished();
    if (counts.size() < 2)
        return 0.0;
    return (counts.back().second - counts.front().second) / (counts.back().first - counts.front().first);
}
