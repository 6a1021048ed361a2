// HeadlessMiner: the ticket to the node, the state kept, and the run's end.
#include "headless/headless_miner.h"

#include "services/node_service.h"
#include "utils/hash_utils.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/worker_isolate.h"

#include <QTimer>

namespace {

// The exit code waits for the worker threads: a process that ends under them may crash
// on its way out.
void whenWorkersGone(QObject* context, std::function<void()> then)
{
    if (WorkerIsolate::liveCount() == 0)
        return then();
    QTimer::singleShot(10, context, [context, then = std::move(then)] { whenWorkersGone(context, then); });
}

} // namespace

QString HeadlessMiner::_ticketHex() const
{
    const MineState::Ticket& t = *_state.found;
    return HashUtils::ticketToHex(_options.content, _options.leader, _options.height, _options.owner,
                                  HashUtils::parseRewardType(_options.rewardType), t.timestamp, t.nonce);
}

QCoro::Task<void> HeadlessMiner::_broadcast()
{
    NodeService node;
    QString error;
    try {
        auto sent = node.broadcastRawSupportTicketWith(nodeSettingsOf(_options), _ticketHex());
        const BroadcastResponse response = co_await std::move(sent);
        _state.nodeHash = response.hash;
    } catch (const NodeRefusal& e) {
        // A ticket sent before a stop that the node took after all.
        if (e.code() != NodeRefusal::kAlreadyAccepted)
            error = userText(e);
        else
            _state.nodeHash = _state.found->hash;
    } catch (const std::exception& e) {
        error = userText(e);
    }
    if (_ended)
        co_return; // stopped meanwhile; the state holds the ticket as unconfirmed
    _state.accepted = error.isEmpty();
    _state.broadcastError = error.left(kMostErrorCharacters);
    if (const std::optional<QString> fault = _save())
        logLine(*fault);
    if (_state.accepted)
        _finish(MineOutput::Outcome::Accepted, kAccepted);
    else
        _finish(MineOutput::Outcome::Refused, kRefused, error);
}

std::optional<QString> HeadlessMiner::_save()
{
    if (_options.statePath.isEmpty())
        return std::nullopt;
    if (_allocator) {
        _state.lastTried = _allocator->lastFullyTried();
        _state.workerLastNonces = _allocator->workerLastNonces();
        _state.workerBatchEnds = _allocator->workerBatchEnds();
    }
    const std::optional<QString> fault = _state.write(_options.statePath);
    // Once a file holds the ticket, a later failed save leaves it there.
    if (_state.found && !_ticketKept) {
        _ticketKept = !fault;
        _ticketUnsaved = fault.value_or(QString());
    }
    return fault;
}

void HeadlessMiner::stop(int exitCode)
{
    if (_ended)
        return;
    _endWorkers();
    if (const std::optional<QString> fault = _save())
        return _finish(MineOutput::Outcome::Error, kFailed, *fault);
    _finish(MineOutput::Outcome::Stopped, exitCode);
}

void HeadlessMiner::_finish(MineOutput::Outcome outcome, int exitCode, const QString& error)
{
    if (_ended)
        return;
    _ended = true;
    _progressTimer.stop();
    _saveTimer.stop();
    _endWorkers();
    MineOutput::Ending ending{.outcome = outcome, .exitCode = exitCode, .ticket = _state.found,
                              .nodeHash = _state.nodeHash, .error = error, .unsaved = _ticketUnsaved};
    if (_state.found)
        ending.ticketHex = _ticketHex();
    _output.ending(ending);
    whenWorkersGone(this, [this, exitCode] { emit finished(exitCode); });
}
