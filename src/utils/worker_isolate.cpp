#include "utils/worker_isolate.h"

#include <QThread>

namespace {
std::atomic_int liveThreads{0};
}

WorkerIsolate::WorkerIsolate(QObject* worker, std::function<void()> entry, KillFlag killFlag,
                             QObject* parent, QThread::Priority priority)
    : QObject(parent), _thread(new QThread), _killFlag(std::move(killFlag))
{
    QThread* thread = _thread;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, std::move(entry));
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &WorkerIsolate::exited, Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, [] { liveThreads.fetch_sub(1); },
            Qt::DirectConnection);
    liveThreads.fetch_add(1);
    thread->start(priority);
}

WorkerIsolate::~WorkerIsolate()
{
    kill();
}

void WorkerIsolate::kill()
{
    _killFlag->store(true);
    if (_thread)
        _thread->quit();
}

bool WorkerIsolate::isRunning() const
{
    return _thread && !_thread->isFinished();
}

int WorkerIsolate::liveCount()
{
    return liveThreads.load();
}
