#include "services/job_run.h"

#include <utility>

WorkerSlot::~WorkerSlot()
{
    closeInbound();
    terminate();
}

void WorkerSlot::send(const QVariantMap& command) const
{
    if (commands)
        commands->send(command);
    else
        waiting.append(command);
}

void WorkerSlot::attach(SendPort* port, const QList<QVariantMap>& opening)
{
    commands = port;
    if (!commands)
        return;
    for (const QVariantMap& command : opening + std::exchange(waiting, {}))
        commands->send(command);
}

void WorkerSlot::closeInbound()
{
    QObject::disconnect(subscription);
    if (inbound)
        inbound->deleteLater();
}

void WorkerSlot::terminate()
{
    if (context) {
        context->kill();
        context->deleteLater();
    }
}

WorkerSlot* JobRun::worker(int workerId)
{
    const auto found = workers.find(workerId);
    return found == workers.end() ? nullptr : &found->second;
}

QList<MiningWorker> JobRun::workerRecords() const
{
    QList<MiningWorker> records;
    for (const auto& [id, slot] : workers)
        records.append(slot.record);
    return records;
}
