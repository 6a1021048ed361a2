#include "app/finish_shutdown.h"

#include "services/mining_service.h"
#include "utils/safe_wakelock.h"
#include "utils/worker_isolate.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Answers come as events, and the application's event loop has ended: turn it here.
void turnEventsUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline)
{
    while (!done() && !deadline.hasExpired()) {
        QEventLoop turn;
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
}

} // namespace

void finishShutdown(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    turnEventsUntil(&SafeWakelock::settled, deadline);
    // The jobs' last states, written as the window closed, are in the job database
    // before its thread is cut off by the end of the process.
    const MiningJobService& jobs = MiningService::instance().jobStore();
    turnEventsUntil([&jobs] { return !jobs.isBusy(); }, deadline);
    while (WorkerIsolate::liveCount() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
}
