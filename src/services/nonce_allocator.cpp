#include "services/nonce_allocator.h"

#include <algorithm>

NonceAllocator::NonceAllocator(qint64 startNonce, qint64 endNonce)
    : _start(startNonce), _end(endNonce), _frontier(startNonce), _highest(startNonce - 1)
{
}

NonceAllocator::NonceAllocator(qint64 startNonce, qint64 endNonce, qint64 lastTried,
                               const WorkerNonces& workerLastNonces, const WorkerNonces& workerBatchEnds)
    : NonceAllocator(startNonce, endNonce)
{
    _frontier = std::clamp(lastTried + 1, startNonce, endNonce + 1);
    _highest = _frontier - 1;
    for (auto it = workerLastNonces.cbegin(); it != workerLastNonces.cend(); ++it) {
        // Not clipped at lastTried: an earlier version's last tried nonce could lie past
        // the unfinished batches of its slower workers.
        const qint64 from = std::max(it.value() + 1, startNonce);
        // A batch end lies on the grid; one that is not is taken to its cell's end.
        const qint64 batchEnd = _cellEnd(std::max(from, workerBatchEnds.value(it.key(), from)));
        const qint64 to = std::min(batchEnd, endNonce);
        if (from > to)
            continue;
        _left.insert_or_assign(it.key(), Holding{{from, to}, from - 1});
        _frontier = std::max(_frontier, to + 1);
        _highest = std::max(_highest, from - 1);
    }
}

qint64 NonceAllocator::_cellEnd(qint64 nonce) const
{
    if (nonce < _start)
        return _start - 1;
    return nonce + (kBatchSize - 1 - (nonce - _start) % kBatchSize);
}

qint64 NonceAllocator::cellsFor(double attemptsPerSecond)
{
    const double cells = attemptsPerSecond * kBatchSeconds / double(kBatchSize);
    return std::clamp<qint64>(qint64(cells), 1, kMostCells);
}

bool NonceAllocator::_spansCells(const Batch& batch, qint64 last) const
{
    return batch.end > std::min(_cellEnd(last + 1), _end);
}

std::optional<NonceAllocator::Batch> NonceAllocator::_fresh(qint64 cells)
{
    if (_frontier > _end)
        return std::nullopt;
    const qint64 runEnd = _cellEnd(_frontier) + (std::clamp<qint64>(cells, 1, kMostCells) - 1) * kBatchSize;
    const Batch batch{_frontier, std::min(runEnd, _end)};
    _frontier = batch.end + 1;
    return batch;
}

std::optional<NonceAllocator::Batch> NonceAllocator::take(int worker, qint64 cells)
{
    if (auto own = _held.find(worker); own != _held.end()) {
        if (!own->second.finished()) {
            own->second.batch.start = own->second.last + 1;
            return own->second.batch;
        }
        _held.erase(own);
    }
    auto left = _left.find(worker);
    if (left == _left.end()) {
        left = std::min_element(_left.begin(), _left.end(), [](const auto& a, const auto& b) {
            return a.second.batch.start < b.second.batch.start;
        });
    }
    if (left != _left.end()) {
        const Batch batch = left->second.batch;
        _left.erase(left);
        _held.insert_or_assign(worker, Holding{batch, batch.start - 1});
        return batch;
    }
    const std::optional<Batch> fresh = _fresh(cells);
    if (fresh)
        _held.insert_or_assign(worker, Holding{*fresh, fresh->start - 1});
    return fresh;
}

void NonceAllocator::record(int worker, qint64 nonce)
{
    const auto it = _held.find(worker);
    if (it == _held.end())
        return;
    Holding& holding = it->second;
    if (nonce <= holding.last || nonce > holding.batch.end)
        return;
    holding.last = nonce;
    _highest = std::max(_highest, nonce);
}

qint64 NonceAllocator::lastFullyTried() const
{
    qint64 tried = _frontier - 1;
    for (const auto& [id, holding] : _held) {
        if (!holding.finished())
            tried = std::min(tried, holding.last);
    }
    for (const auto& [id, holding] : _left)
        tried = std::min(tried, holding.last);
    return tried;
}

qint64 NonceAllocator::triedCount() const
{
    qint64 tried = _frontier - _start;
    for (const auto& [id, holding] : _held)
        tried -= holding.batch.end - std::min(holding.last, holding.batch.end);
    for (const auto& [id, holding] : _left)
        tried -= holding.batch.end - holding.last;
    return tried;
}

NonceAllocator::WorkerNonces NonceAllocator::workerLastNonces() const
{
    WorkerNonces nonces;
    for (const auto& [id, holding] : _left)
        nonces.insert(id, holding.last);
    for (const auto& [id, holding] : _held) {
        if (!holding.finished())
            nonces.insert(id, holding.last);
    }
    return nonces;
}

NonceAllocator::WorkerNonces NonceAllocator::workerBatchEnds() const
{
    WorkerNonces ends;
    for (const auto& [id, holding] : _left) {
        if (_spansCells(holding.batch, holding.last))
            ends.insert(id, holding.batch.end);
    }
    for (const auto& [id, holding] : _held) {
        if (!holding.finished() && _spansCells(holding.batch, holding.last))
            ends.insert(id, holding.batch.end);
    }
    return ends;
}

bool NonceAllocator::usedUp() const
{
    return _frontier > _end && _left.empty()
        && std::all_of(_held.cbegin(), _held.cend(), [](const auto& entry) { return entry.second.finished(); });
}

std::optional<NonceAllocator::Batch> NonceAllocator::held(int worker) const
{
    const auto it = _held.find(worker);
    if (it == _held.end() || it->second.finished())
        return std::nullopt;
    return it->second.batch;
}
