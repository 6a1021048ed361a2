#pragma once

#include "utils/local_date_time.h"

#include <QString>

#include <optional>

// The coordinator's in-memory record of one worker of a running job; never stored.
// A plain value like MiningJob, for the same reasons: holders replace it whole,
// and it is built with designated initialisers in field order. Fields without a
// default must be given.
struct MiningWorker {
    int id; // 0 to cores - 1 within its job
    QString jobId;
    qint64 lastProcessedNonce; // the nonce before its batch until it reports
    qint64 currentBatchStart;
    qint64 currentBatchEnd; // inclusive
    bool isPaused = false;
    bool isActive;
    LocalDateTime lastUpdate; // when the first record was made; copies keep it
    // "initializing", "ready" or "mining" while active; "paused", "completed",
    // "solution" or "stopped" when not.
    QString status;
    double hashRate = 0.0; // attempts between its last two progress reports

    // Every change states the new isActive and status, which have no default
    // (leaving one out is a -Wmissing-field-initializers warning); the rest keep
    // the record's value when unset. In the record's field order, which designated
    // initialisers must follow.
    struct Changes {
        std::optional<qint64> lastProcessedNonce{};
        std::optional<qint64> currentBatchStart{};
        std::optional<qint64> currentBatchEnd{};
        bool isActive;
        QString status;
        std::optional<double> hashRate{};
    };

    // worker.copyWith({.currentBatchStart = s, .currentBatchEnd = e,
    //                  .isActive = true, .status = "mining"})
    // id, jobId and lastUpdate are kept; isPaused is always false.
    MiningWorker copyWith(const Changes& changes) const;

    bool operator==(const MiningWorker&) const = default;
};
