#include "app/finish_shutdown.h"

#include "utils/safe_wakelock.h"
#include "utils/worker_isolate.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

void finishShutdown(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!SafeWakelock::settled() && !deadline.hasExpired()) {
        QEventLoop turn;
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
    while (WorkerIsolate::liveCount() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
}
