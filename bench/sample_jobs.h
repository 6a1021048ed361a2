#pragma once

#include "models/mining_job.h"

#include <QList>
#include <QString>

// A long history as months of mining leave it: most jobs ended (some with a ticket,
// broadcast), a few never finished; five owners, three leaders, difficulties 6 to 12,
// one job every few minutes.
inline MiningJob historyJob(int i)
{
    const qint64 startUs = (1'760'000'000LL + qint64(i) * 240) * 1'000'000;
    MiningJob job{.id = QString::number(startUs / 1000), .content = QStringLiteral("0x%1").arg(i, 64, 16, QChar(u'0')),
                  .leader = QString(40, QChar(u'a' + i % 3)), .owner = QString(40, QChar(u'0' + i % 5)),
                  .height = 800'000 + i / 10, .rewardType = i % 2 ? "1" : "0", .difficulty = 6 + i % 7,
                  .startNonce = 0, .endNonce = 2'147'483'647,
                  .startTime = LocalDateTime::fromMicrosecondsSinceEpoch(startUs), .lastTriedNonce = 123'456 + i,
                  .workerLastNonces = {{0, 10'499}, {1, 20'999}}, .speedMultiplier = 1.0};
    if (i % 10 == 9)
        return job; // never finished
    job.completed = true;
    job.endTime = LocalDateTime::fromMicrosecondsSinceEpoch(startUs + 180'000'000);
    if (i % 3 == 0) {
        job.foundNonce = 98'765 + i;
        job.foundHash = QString(6, u'0') + QString(58, u'f');
        job.broadcastHash = QString(64, u'e');
        job.broadcastSuccessful = true;
        job.successful = true;
    }
    return job;
}

inline QList<MiningJob> historyJobs(int count)
{
    QList<MiningJob> jobs;
    jobs.reserve(count);
    for (int i = 0; i < count; ++i)
        jobs.append(historyJob(i));
    return jobs;
}
