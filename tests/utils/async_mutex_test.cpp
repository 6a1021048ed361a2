/*
 * Checks that AsyncMutex admits one coroutine at a time in order of arrival and is released when a
 * holder throws, and that startDetached runs a task nobody owns and logs its failure. The tasks
 * sleep on timers, so they advance only while a test waits.
 */
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/signal_wait.h"
#include "utils/async_mutex.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"

#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace {

// The mutex and the trace are references and must outlive the task. The name is a copy, because
// the coroutine uses it after the call has returned.
QCoro::Task<void> holdFor(AsyncMutex& mutex, QStringList& trace, QString name, int ms)
{
    // The guard holds the lock until the coroutine ends, so "out" is traced before the next holder
    // enters.
    auto guard = co_await mutex.lock();
    trace << name + " in";
    QTimer timer;
    timer.start(ms);
    co_await timer;
    trace << name + " out";
}

} // namespace

TEST(AsyncMutex, HoldersRunOneAtATimeInArrivalOrder)
{
    AsyncMutex mutex;
    QStringList trace;
    // The first holder sleeps longest: without the lock the others would overtake it.
    auto a = holdFor(mutex, trace, "a", 30);
    auto b = holdFor(mutex, trace, "b", 1);
    auto c = holdFor(mutex, trace, "c", 1);
    EXPECT_TRUE(mutex.isLocked());
    // Awaiting the last arrival first shows that the order comes from the lock, not from the
    // awaiting.
    awaitTask(std::move(c));
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    EXPECT_EQ(trace, QStringList({"a in", "a out", "b in", "b out", "c in", "c out"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ReleasedByAFailingHolder)
{
    AsyncMutex mutex;
    auto failing = [&]() -> QCoro::Task<void> {
        auto guard = co_await mutex.lock();
        throw MinerError("boom");
    };
    EXPECT_THROW(awaitTask(failing()), MinerError);
    EXPECT_FALSE(mutex.isLocked());
}

TEST(StartDetached, RunsToTheEndWithoutAnOwnerAndLogsAnEscapedFailure)
{
    LogCapture log;
    bool finished = false;
    // The flag is a parameter and not a capture: the lambda object is gone when the coroutine
    // resumes, while parameters live in its frame.
    startDetached(
        [](bool& done) -> QCoro::Task<void> {
            QTimer timer;
            timer.start(5);
            co_await timer;
            done = true;
            throw MinerError("node gone");
        }(finished),
        "Saving job state");
    EXPECT_FALSE(finished);
    EXPECT_TRUE(waitUntil([&] { return finished && !log.lines().isEmpty(); }));
    EXPECT_EQ(log.lines(), QStringList{"❌ Saving job state failed: Exception: node gone"});
}
