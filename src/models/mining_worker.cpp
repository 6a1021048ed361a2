/*
 * Builds the successor of a worker record in one expression and leaves the source untouched, so a
 * holder must assign the result for a change to take effect.
 */
#include "models/mining_worker.h"

MiningWorker MiningWorker::copyWith(const Changes& changes) const
{
    return MiningWorker{
        .id = id,
        .jobId = jobId,
        .lastProcessedNonce = changes.lastProcessedNonce.value_or(lastProcessedNonce),
        .currentBatchStart = changes.currentBatchStart.value_or(currentBatchStart),
        .currentBatchEnd = changes.currentBatchEnd.value_or(currentBatchEnd),
        .isPaused = false,
        .isActive = changes.isActive,
        .lastUpdate = lastUpdate,
        .status = changes.status,
        .hashRate = changes.hashRate.value_or(hashRate),
    };
}
