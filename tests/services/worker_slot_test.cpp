// A worker's commands before its command port has arrived: a pause in that moment used
// to be dropped, and the worker mined on under a paused card.
#include "services/job_run.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(WorkerSlot, CommandsSentBeforeThePortArrivesReachTheWorkerAfterItsOpening)
{
    WorkerSlot slot(MiningWorker{.id = 0, .jobId = "job", .lastProcessedNonce = -1, .currentBatchStart = 0,
                                 .currentBatchEnd = 9, .isActive = true, .lastUpdate = LocalDateTime::now(),
                                 .status = "initializing"},
                    systemClock());
    slot.send({{"command", "pause"}});
    SendPort port;
    QSignalSpy posted(&port, &SendPort::posted);
    slot.attach(&port, {{{"command", "speed"}, {"value", 2.0}}, {{"command", "newBatch"}}});
    slot.send({{"command", "resume"}});
    QStringList order;
    for (const QList<QVariant>& arguments : posted)
        order << arguments.first().toMap().value("command").toString();
    // The pause comes after the batch that starts the scanning, or the batch would undo it.
    EXPECT_EQ(order, QStringList({"speed", "newBatch", "pause", "resume"}));
}
