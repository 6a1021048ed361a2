#pragma once

#include "models/worker_report.h"
#include "utils/message_port.h"
#include "utils/throttle_schedule.h"
#include "utils/ticket_scanner.h"
#include "utils/worker_isolate.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QTimer;

// One mining worker: scans a batch of nonces on a 10 ms tick in its own thread, at the
// rate its speed sets (ThrottleSchedule), or unthrottled, with the kernel HasherChoice
// chose; it speaks only through messages. It knows
// its batch, its speed and the ticket fields; the coordinator decides everything else.
//
// Start message: "sendPort" (ReceivePort*), "workerId", "jobId", "content", "leader",
// "height", "owner", "rewardType", "difficulty", "startNonce", "endNonce"; optionally
// "fullSpeed" (true: no throttle), "lowPriority" (true: the thread runs at the
// system's lowest priority, so a desktop stays smooth while it mines) and "timestamp"
// (every attempt hashes at that second instead of the current one).
// It first sends {"port": SendPort*}, the inbound port for the commands "pause",
// "resume", "stop", "newBatch", "speed" and "power" ({"full": bool}: unthrottled or
// at its speed from now on), then its reports (WorkerReport::toMessage).
class MiningWorkerIsolate : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 10;
    static constexpr int kAttemptsPerTickAtFullSpeed = 100;
    static constexpr int kProgressIntervalMs = 1000;
    // At full speed a step scans for this long before it lets commands in.
    static constexpr qint64 kFullSpeedStepNs = 5'000'000;

    // Attempts a second a worker makes: at its speed, or unthrottled at the chosen
    // kernel's rate (0 while the kernel is not chosen yet). Never waits.
    static double expectedRate(bool fullSpeed, double speed);
    // How many grid cells its batches should span.
    static qint64 cellsPerBatch(bool fullSpeed, double speed);

    // Starts a worker thread; the returned handle ends it.
    static WorkerIsolate* spawn(const QVariantMap& startMessage, QObject* parent = nullptr);

signals:
    void send(const QVariantMap& message);

private:
    MiningWorkerIsolate(const QVariantMap& start, SendPort* inbound, WorkerIsolate::KillFlag killed);

    void run();
    void receive(const QVariantMap& command);
    void startScanning();
    void scanStep();
    void setFullSpeed(bool full);
    // At full speed: scans until the step's time is up. Answers as scan does.
    bool scanFlat();
    // Makes up to `budget` attempts. Answers false when the scan must end this tick
    // (batch done, solution, failure, killed).
    bool scan(qint64 budget);
    // Tries the next `count` nonces, up to a solution; false on a solution or a failure.
    bool attempt(qint64 count);
    void stopScanning();
    void endBatch();
    void reportProgressIfDue();
    WorkerReport report(WorkerReport::Kind kind) const;
    void sendReport(const WorkerReport& report);
    const TicketScanner& scanner();

    // Ticket fields and identity, fixed for the worker's life.
    const QVariantMap _start;
    const int _workerId;
    const QString _jobId;
    const int _difficulty;
    bool _fullSpeed;
    const std::optional<qint64> _fixedTimestamp;
    SendPort* const _inbound;
    const WorkerIsolate::KillFlag _killed;

    qint64 _batchStart;
    qint64 _batchEnd;
    qint64 _lastProcessedNonce;
    qint64 _hashesProcessed = 0;
    qint64 _attemptsMade = 0; // over the worker's life
    bool _isMining = false;
    bool _inboundClosed = false;
    qint64 _lastReportTime;
    double _speed = 1.0;
    ThrottleSchedule _schedule;
    std::optional<TicketScanner> _scanner;
    QTimer* _timer = nullptr;
};
