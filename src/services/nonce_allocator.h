#pragma once

#include <QMap>
#include <QtGlobal>

#include <map>
#include <optional>

// Which nonces of a job's range each worker tries, and what of the range is done.
//
// The range is cut into cells on a grid anchored at the job's start nonce, and a batch
// is one cell or a run of whole cells, so a worker's last nonce tells which cell it was
// in, and the end of its batch (kept only where the batch runs past that cell) tells
// the rest: a stored job (its last fully-tried nonce, its workers' last nonces and those
// batch ends) is enough to hand every untried nonce out again, without trying one twice.
// Batches that workers no longer running left unfinished are handed out before fresh
// ones. Fast workers take runs of cells lasting tens of milliseconds, so that they do
// not go back to the coordinator thousands of times a second.
//
// A plain value without threads or events; the coordinator asks it and records into it.
class NonceAllocator {
public:
    static constexpr qint64 kBatchSize = 10'000; // one cell
    // What a batch should last at the worker's rate, and the most cells it may span.
    static constexpr double kBatchSeconds = 0.05;
    static constexpr qint64 kMostCells = 1'000;
    using WorkerNonces = QMap<int, qint64>;

    struct Batch {
        qint64 start;
        qint64 end; // inclusive
        bool operator==(const Batch&) const = default;
    };

    // A job whose range [startNonce, endNonce] is untried.
    NonceAllocator(qint64 startNonce, qint64 endNonce);
    // A stored job: every nonce up to `lastTried` is tried, and each worker's batch up to
    // its last nonce. Records of earlier versions, whose last tried nonce was the highest
    // any worker reached, read the same way: their workers' unfinished batches come first.
    // Where `workerBatchEnds` has no entry for a worker, its batch ended with its cell.
    NonceAllocator(qint64 startNonce, qint64 endNonce, qint64 lastTried, const WorkerNonces& workerLastNonces,
                   const WorkerNonces& workerBatchEnds = {});

    // How many cells a batch spans for a worker making `attemptsPerSecond`.
    static qint64 cellsFor(double attemptsPerSecond);

    // The worker's next batch: its own unfinished one, then one a worker that is gone
    // left, then a fresh run of up to `cells` cells. None once nothing is left to hand
    // out; the worker is then idle.
    std::optional<Batch> take(int worker, qint64 cells = 1);
    // The worker tried its batch up to `nonce`. Reports from outside its batch are ignored.
    void record(int worker, qint64 nonce);

    // Every nonce up to this one has been tried (startNonce - 1 before any).
    qint64 lastFullyTried() const;
    // The highest nonce any worker has tried: how far the search has reached.
    qint64 highestTried() const { return _highest; }
    // How many nonces of the range have been tried: all below the frontier but the
    // unfinished ends of batches held or left.
    qint64 triedCount() const;
    // What a stored job keeps so that a later run goes on exactly here: the last nonce
    // of every batch that is handed out and unfinished, or left by a worker that is gone.
    WorkerNonces workerLastNonces() const;
    // With them, the last nonce of each of those batches that runs past the cell of its
    // worker's last nonce.
    WorkerNonces workerBatchEnds() const;
    // Nothing is left to hand out and no worker holds an unfinished batch.
    bool usedUp() const;
    // The batch the worker holds, if any.
    std::optional<Batch> held(int worker) const;

private:
    struct Holding {
        Batch batch;
        qint64 last; // batch.start - 1 until it reports
        bool finished() const { return last >= batch.end; }
    };

    qint64 _cellEnd(qint64 nonce) const;
    std::optional<Batch> _fresh(qint64 cells);
    // Whether a batch runs past the cell of the nonce after `last`.
    bool _spansCells(const Batch& batch, qint64 last) const;

    qint64 _start;
    qint64 _end;
    qint64 _frontier; // the lowest nonce never handed out
    qint64 _highest;
    std::map<int, Holding> _held;
    // Unfinished batches of stored workers that have not been handed out again, by the
    // worker number they were stored under.
    std::map<int, Holding> _left;
};
