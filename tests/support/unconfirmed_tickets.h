#pragma once

#include "models/mining_job.h"

#include <QList>

// A job a shut-down interrupted ("interrupted", at nonce 5000 of a range it will not
// finish) and `tickets` found tickets the node never answered for ("found-0", …).
inline QList<MiningJob> interruptedAndUnconfirmed(int tickets)
{
    const MiningJob interrupted{.id = "interrupted", .content = "0x" + QString(64, u'0'),
                                .leader = "7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90",
                                .owner = "3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c", .height = 1000,
                                .rewardType = "1", .difficulty = 65, .startNonce = 0, .endNonce = 100'000'000,
                                .startTime = LocalDateTime::now(), .lastTriedNonce = 5000};
    QList<MiningJob> jobs{interrupted};
    for (int i = 0; i < tickets; ++i) {
        MiningJob found = interrupted;
        found.id = QStringLiteral("found-%1").arg(i);
        found.difficulty = 6;
        found.endTime = LocalDateTime::now();
        found.foundNonce = 42;
        found.foundHash = "000000ab";
        found.completed = found.successful = true;
        jobs.append(found);
    }
    return jobs;
}
