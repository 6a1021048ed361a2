#include "services/mining_worker_isolate.h"

#include "services/nonce_allocator.h"
#include "utils/hash_utils.h"
#include "utils/hasher_choice.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/number_text.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<qint64> fixedTimestamp(const QVariantMap& start)
{
    return start.contains("timestamp") ? std::optional(start.value("timestamp").toLongLong()) : std::nullopt;
}

qint64 attemptsPerSecond(double speed)
{
    constexpr double kAtFullSpeed =
        MiningWorkerIsolate::kAttemptsPerTickAtFullSpeed * 1000.0 / MiningWorkerIsolate::kTickMs;
    return std::max<qint64>(0, std::llround(speed * kAtFullSpeed));
}

} // namespace

double MiningWorkerIsolate::expectedRate(bool fullSpeed, double speed)
{
    if (!fullSpeed)
        return double(attemptsPerSecond(speed));
    const HasherChoice* choice = HasherChoice::ifMade();
    return choice ? choice->attemptsPerSecond() : 0.0;
}

qint64 MiningWorkerIsolate::cellsPerBatch(bool fullSpeed, double speed)
{
    return NonceAllocator::cellsFor(expectedRate(fullSpeed, speed));
}

WorkerIsolate* MiningWorkerIsolate::spawn(const QVariantMap& startMessage, QObject* parent)
{
    auto killed = std::make_shared<std::atomic_bool>(false);
    auto* inbound = new SendPort;
    auto* worker = new MiningWorkerIsolate(startMessage, inbound, killed);

    // Both directions are wired before the thread starts: the worker speaks at once.
    connect(inbound, &SendPort::posted, worker, &MiningWorkerIsolate::receive,
            Qt::QueuedConnection);
    if (auto* port = qobject_cast<ReceivePort*>(startMessage.value("sendPort").value<QObject*>()))
        connect(worker, &MiningWorkerIsolate::send, port, &ReceivePort::deliver,
                Qt::QueuedConnection);

    const QThread::Priority priority =
        startMessage.value("lowPriority").toBool() ? QThread::IdlePriority : QThread::InheritPriority;
    auto* isolate = new WorkerIsolate(worker, [worker] { worker->run(); }, killed, parent, priority);
    inbound->setParent(isolate);
    return isolate;
}

MiningWorkerIsolate::MiningWorkerIsolate(const QVariantMap& start, SendPort* inbound,
                                         WorkerIsolate::KillFlag killed)
    : _start(start),
      _workerId(start.value("workerId").toInt()),
      _jobId(start.value("jobId").toString()),
      _difficulty(start.value("difficulty").toInt()),
      _fullSpeed(start.value("fullSpeed").toBool()),
      _fixedTimestamp(fixedTimestamp(start)),
      _inbound(inbound),
      _killed(std::move(killed)),
      _batchStart(start.value("startNonce").toLongLong()),
      _batchEnd(start.value("endNonce").toLongLong()),
      _lastProcessedNonce(_batchStart - 1),
      _lastReportTime(nowMs())
{
}

void MiningWorkerIsolate::run()
{
    _timer = new QTimer(this);
    _timer->setTimerType(Qt::PreciseTimer);
    // At full speed the loop comes back at once: the step itself is the beat.
    _timer->setInterval(_fullSpeed ? 0 : kTickMs);
    connect(_timer, &QTimer::timeout, this, &MiningWorkerIsolate::scanStep);

    emit send({{"port", QVariant::fromValue<QObject*>(_inbound)}});
    sendReport(report(WorkerReport::Kind::Ready));
    startScanning();
}

void MiningWorkerIsolate::receive(const QVariantMap& command)
{
    if (_inboundClosed)
        return;
    const QString name = command.value("command").toString();
    if (name == "pause") {
        // What is due up to now is made first: a pause never costs the tick in progress.
        if (_isMining && !_fullSpeed)
            scan(_schedule.allowance(steadyNs()));
        stopScanning();
        sendReport(report(WorkerReport::Kind::Paused));
    } else if (name == "resume") {
        if (!_isMining)
            startScanning();
    } else if (name == "stop") {
        _isMining = false;
        _inboundClosed = true;
    } else if (name == "newBatch") {
        _batchStart = command.value("startNonce").toLongLong();
        _batchEnd = command.value("endNonce").toLongLong();
        _lastProcessedNonce = _batchStart - 1;
        _hashesProcessed = 0;
        // At once, on the running tick: a pause before a delayed start would be undone
        // by it, and an idle gap at every hand-over costs a share of the whole rate.
        startScanning();
    } else if (name == "power") {
        setFullSpeed(command.value("full").toBool());
    } else if (name == "speed") {
        _speed = command.value("value").toDouble();
        _schedule.setRate(steadyNs(), attemptsPerSecond(_speed));
        logLine(QStringLiteral("Worker %1 speed updated to %2").arg(_workerId).arg(realText(_speed)));
    }
}

void MiningWorkerIsolate::startScanning()
{
    _isMining = true;
    sendReport(report(WorkerReport::Kind::Mining));
    // One timer for the worker's life, so a quick pause/resume never doubles it. A timer
    // still running keeps its beat and its schedule: a batch handed over between two
    // ticks makes up the wait at the next one.
    if (!_timer->isActive()) {
        _schedule.start(steadyNs(), attemptsPerSecond(_speed));
        _timer->start();
    }
}

// The timer's beat follows the power; a throttle taken up again starts its schedule
// afresh, so the unthrottled time is not counted as owed or as made.
void MiningWorkerIsolate::setFullSpeed(bool full)
{
    if (full == _fullSpeed)
        return;
    _fullSpeed = full;
    _timer->setInterval(full ? 0 : kTickMs);
    if (!full)
        _schedule.start(steadyNs(), attemptsPerSecond(_speed));
    // An unthrottled batch runs for many cells and tells its progress once a second:
    // the coordinator hears where it stands now, before the pace changes.
    if (_isMining) {
        sendReport(report(WorkerReport::Kind::Progress));
        _hashesProcessed = 0;
        _lastReportTime = nowMs();
    }
    // With the attempts made so far, so two of these lines tell the rate between them.
    logLine(QStringLiteral("Worker %1 mines %2 after %3 attempts")
                .arg(_workerId)
                .arg(full ? "at full speed" : "gently")
                .arg(_attemptsMade));
}

void MiningWorkerIsolate::scanStep()
{
    if (!_isMining || _killed->load(std::memory_order_relaxed)) {
        _timer->stop();
        return;
    }
    if (!(_fullSpeed ? scanFlat() : scan(_schedule.allowance(steadyNs()))))
        return;
    // A batch whose last nonce ended the budget is reported now, not a tick later, so
    // the next batch can arrive before the next tick.
    if (_lastProcessedNonce >= _batchEnd) {
        endBatch();
        return;
    }
    reportProgressIfDue();
}

void MiningWorkerIsolate::reportProgressIfDue()
{
    const qint64 now = nowMs();
    if (now - _lastReportTime >= kProgressIntervalMs) {
        sendReport(report(WorkerReport::Kind::Progress));
        _hashesProcessed = 0;
        _lastReportTime = now;
    }
}

bool MiningWorkerIsolate::scan(qint64 budget)
{
    // Kernel calls short enough that a kill is seen within a fraction of a millisecond.
    constexpr qint64 kMostPerCall = 4096;
    const qint64 from = _lastProcessedNonce;
    bool goOn = true;
    while (goOn && _lastProcessedNonce - from < budget) {
        if (_killed->load(std::memory_order_relaxed)) {
            goOn = false;
        } else if (_lastProcessedNonce >= _batchEnd) {
            endBatch();
            goOn = false;
        } else {
            goOn = attempt(std::min({budget - (_lastProcessedNonce - from), _batchEnd - _lastProcessedNonce, kMostPerCall}));
        }
    }
    _schedule.spend(_lastProcessedNonce - from);
    _attemptsMade += _lastProcessedNonce - from;
    return goOn;
}

bool MiningWorkerIsolate::scanFlat()
{
    // Chunks small enough that the clock is read many times a step, large enough that
    // reading it costs nothing against the hashing.
    constexpr qint64 kChunk = 16384;
    const qint64 until = steadyNs() + kFullSpeedStepNs;
    bool goOn = true;
    while (goOn && _lastProcessedNonce < _batchEnd && steadyNs() < until)
        goOn = scan(kChunk);
    return goOn;
}

void MiningWorkerIsolate::endBatch()
{
    // The timer goes on until a tick finds the worker idle: a new batch that comes
    // first is scanned on the same beat.
    _isMining = false;
    // At full speed every step ends a batch: the second's report comes before it.
    reportProgressIfDue();
    sendReport(report(WorkerReport::Kind::BatchComplete));
}

bool MiningWorkerIsolate::attempt(qint64 count)
{
    const qint64 timestamp = _fixedTimestamp.value_or(std::time(nullptr));
    TicketScanner::Result result;
    try {
        result = scanner().scan(timestamp, _lastProcessedNonce + 1, count, _difficulty);
    } catch (const MinerError& e) {
        // A ticket that cannot be built would fail on every nonce: say so once and idle.
        ++_lastProcessedNonce;
        ++_hashesProcessed;
        stopScanning();
        WorkerReport failure = report(WorkerReport::Kind::Error);
        failure.error = e.message();
        sendReport(failure);
        return false;
    }
    _lastProcessedNonce += result.tried;
    _hashesProcessed += result.tried;
    if (!result.nonce)
        return true;
    stopScanning();
    // The second goes with the nonce: without it the ticket cannot be rebuilt.
    WorkerReport solution = report(WorkerReport::Kind::SolutionFound);
    solution.nonce = *result.nonce;
    solution.hash = TicketHasher::hashText(result.digest);
    solution.timestamp = timestamp;
    sendReport(solution);
    return false;
}

void MiningWorkerIsolate::stopScanning()
{
    _timer->stop();
    _isMining = false;
}

const TicketScanner& MiningWorkerIsolate::scanner()
{
    if (!_scanner) {
        _scanner.emplace(TicketTemplate(_start.value("content").toString(), _start.value("leader").toString(),
                                        _start.value("height").toLongLong(), _start.value("owner").toString(),
                                        HashUtils::parseRewardType(_start.value("rewardType").toString())),
                         HasherChoice::current().kernel());
    }
    return *_scanner;
}

WorkerReport MiningWorkerIsolate::report(WorkerReport::Kind kind) const
{
    return {.kind = kind, .workerId = _workerId, .jobId = _jobId,
            .lastProcessedNonce = _lastProcessedNonce, .hashesProcessed = _hashesProcessed};
}

void MiningWorkerIsolate::sendReport(const WorkerReport& report)
{
    emit send(report.toMessage());
}
