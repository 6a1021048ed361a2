// HeadlessMiner: the slice on the app's workers, batch by batch, with progress told and
// kept on schedule.
#include "headless/headless_miner.h"

#include "services/mining_worker_isolate.h"
#include "utils/log.h"
#include "utils/message_port.h"
#include "utils/start_detached.h"
#include "utils/ticket_odds.h"
#include "utils/worker_isolate.h"

#include <QFile>

HeadlessMiner::HeadlessMiner(MineOptions options, MineOutput& output, QObject* parent)
    : QObject(parent), _options(std::move(options)), _output(output), _state(MineState::fresh(_options)),
      _meter(systemClock())
{
    _progressTimer.setInterval(kProgressIntervalMs);
    _saveTimer.setInterval(kSaveIntervalMs);
    connect(&_progressTimer, &QTimer::timeout, this, &HeadlessMiner::_tellProgress);
    connect(&_saveTimer, &QTimer::timeout, this, &HeadlessMiner::_saveOnSchedule);
}

HeadlessMiner::~HeadlessMiner()
{
    _endWorkers();
}

NodeSettings HeadlessMiner::nodeSettingsOf(const MineOptions& options)
{
    const bool ssl = options.node.scheme() == u"https";
    return NodeSettings{.host = options.node.host(), .port = options.node.port(ssl ? 443 : 80),
                        .username = options.user, .password = options.password, .useSsl = ssl};
}

void HeadlessMiner::start()
{
    if (!_options.statePath.isEmpty()) {
        const auto read = MineState::read(_options.statePath);
        if (const auto* fault = std::get_if<QString>(&read))
            return _finish(MineOutput::Outcome::Error, kFailed, *fault);
        if (const auto& stored = std::get<std::optional<MineState>>(read)) {
            if (stored->job != MineState::jobOf(_options))
                return _finish(MineOutput::Outcome::Error, kBadArguments,
                               QStringLiteral("The state file %1 belongs to another job or slice: give that job's "
                                              "fields and slice, or another --state")
                                   .arg(_options.statePath));
            _state = *stored;
            // Written by an earlier version, it may be readable by others; what is
            // written from now on is the user's alone.
            QFile::setPermissions(_options.statePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    if (!_state.found)
        return _mine();
    // A run that found its ticket before: only the node's answer may be missing.
    if (_state.accepted)
        return _finish(MineOutput::Outcome::Accepted, kAccepted);
    if (!_options.broadcast)
        return _finish(MineOutput::Outcome::Found, kAccepted);
    startDetached(_broadcast(), QStringLiteral("Broadcasting the ticket"));
}

void HeadlessMiner::_mine()
{
    _allocator.emplace(_state.job.sliceStart, _state.job.sliceEnd, _state.lastTried, _state.workerLastNonces,
                       _state.workerBatchEnds);
    for (int id = 0; id < _options.cores; ++id) {
        if (const std::optional<NonceAllocator::Batch> batch = _allocator->take(id, _cellsPerBatch()))
            _spawn(id, *batch);
    }
    if (_workers.empty())
        return _finish(MineOutput::Outcome::UsedUp, kUsedUp);
    _progressTimer.start();
    if (!_options.statePath.isEmpty())
        _saveTimer.start();
}

void HeadlessMiner::_spawn(int id, const NonceAllocator::Batch& batch)
{
    Worker& worker = _workers[id];
    worker.port = new ReceivePort(this);
    connect(worker.port, &ReceivePort::received, this, [this, id](const QVariantMap& m) { _receive(id, m); });
    QVariantMap start{{"sendPort", QVariant::fromValue<QObject*>(worker.port)},
                      {"workerId", id},
                      {"jobId", QStringLiteral("slice")},
                      {"content", _options.content},
                      {"leader", _options.leader},
                      {"height", _options.height},
                      {"owner", _options.owner},
                      {"rewardType", _options.rewardType},
                      {"difficulty", _options.difficulty},
                      {"startNonce", batch.start},
                      {"endNonce", batch.end},
                      {"fullSpeed", _options.fullSpeed}};
    if (_options.timestamp)
        start.insert("timestamp", *_options.timestamp);
    worker.isolate = MiningWorkerIsolate::spawn(start, this);
}

void HeadlessMiner::_receive(int id, const QVariantMap& message)
{
    // After a solution the others' last reports (even a second solution) change nothing.
    if (_ended || _state.found)
        return;
    Worker& worker = _workers[id];
    if (auto* inbound = qobject_cast<SendPort*>(message.value("port").value<QObject*>())) {
        worker.inbound = inbound;
        if (!_options.fullSpeed && _options.speed != 1.0)
            inbound->send({{"command", "speed"}, {"value", _options.speed}});
        return;
    }
    const std::optional<WorkerReport> report = WorkerReport::fromMessage(message);
    if (!report)
        return;
    _meter.count(report->hashesProcessed);
    _allocator->record(id, report->lastProcessedNonce);
    switch (report->kind) {
    case WorkerReport::Kind::BatchComplete:
        return _nextBatch(id);
    case WorkerReport::Kind::SolutionFound:
        return _solved(*report);
    case WorkerReport::Kind::Error:
        return _finish(MineOutput::Outcome::Error, kFailed, report->error);
    default:
        return;
    }
}

void HeadlessMiner::_nextBatch(int id)
{
    if (const std::optional<NonceAllocator::Batch> batch = _allocator->take(id, _cellsPerBatch())) {
        _workers[id].inbound->send({{"command", "newBatch"}, {"startNonce", batch->start}, {"endNonce", batch->end}});
        return;
    }
    if (!_allocator->usedUp())
        return; // others still hold batches; this one idles
    if (const std::optional<QString> fault = _save())
        return _finish(MineOutput::Outcome::Error, kFailed, *fault);
    _finish(MineOutput::Outcome::UsedUp, kUsedUp);
}

qint64 HeadlessMiner::_cellsPerBatch() const
{
    return MiningWorkerIsolate::cellsPerBatch(_options.fullSpeed, _options.speed);
}

void HeadlessMiner::_solved(const WorkerReport& report)
{
    // The ticket is in the state file before anything is sent: whatever happens to the
    // node or this process, the next run has it.
    _endWorkers();
    _progressTimer.stop();
    _saveTimer.stop();
    _state.found = MineState::Ticket{.nonce = report.nonce.value_or(report.lastProcessedNonce),
                                     .hash = report.hash, .timestamp = report.timestamp.value_or(0)};
    const std::optional<QString> fault = _save();
    if (fault)
        logLine(*fault); // the ticket is kept here and told at the end; sending it goes on
    if (!_options.broadcast)
        return fault ? _finish(MineOutput::Outcome::Error, kFailed, *fault)
                     : _finish(MineOutput::Outcome::Found, kAccepted);
    startDetached(_broadcast(), QStringLiteral("Broadcasting the ticket"));
}

void HeadlessMiner::_tellProgress()
{
    const double rate = _meter.take();
    _output.progress({.nonce = _allocator->highestTried(), .tried = _allocator->triedCount(),
                      .sliceStart = _state.job.sliceStart, .sliceEnd = _state.job.sliceEnd, .rate = rate,
                      .etaSeconds = TicketOdds::expectedSeconds(_options.difficulty, rate)});
}

void HeadlessMiner::_saveOnSchedule()
{
    // A save that fails is told and mining goes on: the next one may succeed, and a
    // stop that cannot save says so in its exit code.
    if (const std::optional<QString> fault = _save())
        logLine(*fault);
}

void HeadlessMiner::_endWorkers()
{
    for (auto& [id, worker] : _workers) {
        if (worker.isolate)
            worker.isolate->kill();
    }
}
