#pragma once

#include "models/mining_job.h"
#include "models/mining_worker.h"
#include "services/nonce_allocator.h"
#include "utils/message_port.h"
#include "utils/rate_meter.h"
#include "utils/worker_isolate.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <map>
#include <optional>

// One spawned worker of a running job: its record, its execution context and both
// ends of its ports. Going out of scope closes the ports and ends the worker, so
// nothing of it can outlive the run that holds it.
class WorkerSlot {
public:
    WorkerSlot(MiningWorker record, const Clock& clock) : record(std::move(record)), meter(clock) {}
    ~WorkerSlot();
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    // Before the worker's command port has arrived, commands wait for it: a pause sent
    // in that moment must still reach the worker.
    void send(const QVariantMap& command) const;
    // The worker's command port has arrived: `opening` goes first (the commands its
    // start needs), then what waited.
    void attach(SendPort* port, const QList<QVariantMap>& opening);
    // No message of this worker reaches the coordinator any more, not even one
    // already queued.
    void closeInbound();
    void terminate();

    MiningWorker record;
    RateMeter meter;
    QPointer<WorkerIsolate> context;
    QPointer<ReceivePort> inbound;
    QPointer<SendPort> commands; // known once the worker has sent it
    mutable QList<QVariantMap> waiting; // sent before it was known
    QMetaObject::Connection subscription;
};

// Everything the coordinator knows about one started job, from its start until it is
// stopped, exhausted, failed or its solution has been handed to the node. Removing the
// run is cleaning the job up.
struct JobRun {
    // Tells this run from a later run of the same job id.
    quint64 serial;
    // The job as it stands; completed and successful once a worker found a solution.
    MiningJob job;
    // Set while the job is paused: the record as it was when paused.
    std::optional<MiningJob> pausedRecord{};
    // By worker number; node-based, so a slot never moves once its worker runs.
    std::map<int, WorkerSlot> workers{};
    // Which nonces the workers try; the job's lastTriedNonce and workerLastNonces follow it.
    NonceAllocator nonces;
    // This run's own start (a continued job keeps the job's), and the time the job mined
    // in earlier runs.
    LocalDateTime startedAt;
    qint64 earlierMiningMs = 0;
    // The current nonce last published to the job's listeners: what its card shows.
    qint64 shownNonce = 0;
    // Every worker's attempts together, read at most once a second.
    RateMeter meter;

    // Paused by a policy: stored as running, and goes on when the reason ends.
    bool policyPaused = false;
    // Its workers mine unthrottled.
    bool fullSpeed = false;

    // Paused by the user.
    bool isPaused() const { return pausedRecord.has_value(); }
    // Its workers do not mine now, for the user or a policy.
    bool isHeld() const { return isPaused() || policyPaused; }
    bool isSolved() const { return job.completed && job.successful; }
    WorkerSlot* worker(int workerId);
    QList<MiningWorker> workerRecords() const;
};
