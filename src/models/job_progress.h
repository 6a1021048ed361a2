#pragma once

#include "models/mining_worker.h"
#include "utils/rate_meter.h"

#include <QList>
#include <QString>

// Where a running job stands, as the coordinator tells its listeners after every
// worker report. Rates are attempts per second; the remaining time is in seconds.
struct JobProgress {
    // One worker as it stands, with its rate windows.
    struct Worker {
        MiningWorker record;
        RateMeter::Windows rateWindows{};

        bool operator==(const Worker&) const = default;
    };

    QString jobId;
    double progress = 0.0; // fraction of the range, 0..1
    double hashRate = 0.0;
    double remainingTime = 0.0;
    qint64 currentNonce = 0;
    int activeWorkers = 0;
    QList<Worker> workers{};
    RateMeter::Windows rateWindows{}; // the job's own
    bool isPaused = false; // by the user
    // A worker found the ticket: it is on its way to the node, or has been answered.
    bool isSolved = false;
    // Paused by a policy (the battery, the mining hours): it goes on by itself.
    bool isPolicyPaused = false;
    bool fullSpeed = false;
    // Why the job mines as it does, and until when; empty when it mines as the user set it.
    QString policyLine{};

    bool operator==(const JobProgress&) const = default;
};
