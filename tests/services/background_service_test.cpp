/*
 * Starts, stops and initialises a BackgroundMiningService and checks the returned booleans
 * together with the log lines each step leaves. The fixture keeps a mark in the captured log, so a
 * test has to read newLines() after a step before taking the next one, or the lines of both run
 * together. A start or stop that changes nothing is recognised by a false result and an empty
 * list.
 */
#include "support/recording_scheduler.h"

#include "services/background_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

const QString kRegistrationSkipped = QStringLiteral(
    "Background task scheduling is not supported on this platform - skipping background task registration");
const QString kCancellationSkipped = QStringLiteral(
    "Background task scheduling is not supported on this platform - skipping background task cancellation");
// Expected after a start as well as after a stop: the context is set to false both times.
const QString kForeground = QStringLiteral("SafeWakelock: Background context set to false");
const QString kWakelockEnable = QStringLiteral("Wakelock enable request ignored - functionality is disabled");
const QString kWakelockDisable = QStringLiteral("Wakelock disable request ignored - functionality is disabled");

class BackgroundService : public ::testing::Test {
protected:
    // The log lines written since the last call.
    QStringList newLines()
    {
        // With three lines from a start, _seen becomes 3 and the next call returns lines.mid(3),
        // which is empty until something new is logged.
        const QStringList lines = log.lines();
        const QStringList fresh = lines.mid(_seen);
        _seen = lines.size();
        return fresh;
    }

    bool running() { return awaitTask(service.isServiceRunning()); }

    // Built before the service, so a line from the service's constructor would show up in a test's
    // first newLines().
    LogCapture log;
    BackgroundMiningService service;

private:
    qsizetype _seen = 0;
};

TEST_F(BackgroundService, RunsOnlyFromStartToStop)
{
    EXPECT_FALSE(running());
    EXPECT_FALSE(awaitTask(service.stopService()));
    EXPECT_EQ(newLines(), QStringList());

    EXPECT_TRUE(awaitTask(service.startService()));
    EXPECT_EQ(newLines(), QStringList({kRegistrationSkipped, kForeground, kWakelockEnable}));
    EXPECT_TRUE(running());
    EXPECT_FALSE(awaitTask(service.startService()));
    EXPECT_EQ(newLines(), QStringList());
    EXPECT_TRUE(running());

    EXPECT_TRUE(awaitTask(service.stopService()));
    EXPECT_EQ(newLines(), QStringList({kCancellationSkipped, kForeground, kWakelockDisable}));
    EXPECT_FALSE(running());
    EXPECT_FALSE(awaitTask(service.stopService()));
    EXPECT_EQ(newLines(), QStringList());

    EXPECT_TRUE(awaitTask(service.startService())) << "a stopped service cannot start again";
    EXPECT_TRUE(running());
}

TEST_F(BackgroundService, InitRegistersNothing)
{
    // In place before init(), so that a registration would leave a dispatcher or a task in it.
    RecordingScheduler scheduler;
    awaitTask(service.init());
    EXPECT_EQ(newLines(), QStringList{"Background task scheduling is not supported on this platform - "
                                      "skipping background service initialization"});
    EXPECT_FALSE(scheduler.dispatcher);
    EXPECT_TRUE(scheduler.tasks.isEmpty());
    EXPECT_FALSE(running());
}

} // namespace
