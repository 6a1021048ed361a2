#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// A worker execution context: one thread with its own event loop that owns one worker
// object. The owner never joins it: kill() raises the worker's flag, which it checks
// between attempts, and ends the loop; thread and worker then delete themselves.
class WorkerIsolate : public QObject {
    Q_OBJECT
public:
    using KillFlag = std::shared_ptr<std::atomic_bool>;

    // Moves the parentless `worker` into a new thread and calls `entry` there once the
    // thread's event loop runs. `killFlag` is the flag the worker watches. IdlePriority
    // is the system's lowest: SCHED_IDLE on Linux, THREAD_PRIORITY_IDLE on Windows.
    WorkerIsolate(QObject* worker, std::function<void()> entry, KillFlag killFlag,
                  QObject* parent = nullptr, QThread::Priority priority = QThread::InheritPriority);
    ~WorkerIsolate() override;

    void kill();
    bool isRunning() const;

    // Worker threads of the whole process that have not finished yet.
    static int liveCount();

signals:
    void exited();

private:
    QPointer<QThread> _thread;
    KillFlag _killFlag;
};
