#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What a mining worker tells its coordinator. It crosses the thread boundary as a
// message map (the ports carry maps); this is the one place that knows its keys.
struct WorkerReport {
    enum class Kind {
        Ready,
        Mining,
        Progress,
        Paused,
        BatchComplete,
        SolutionFound,
        Error,
    };

    Kind kind;
    int workerId;
    QString jobId;
    qint64 lastProcessedNonce;
    qint64 hashesProcessed = 0; // since the previous progress report or batch
    // A solution: the nonce, the ticket's hash and the second it was hashed in (without
    // which the ticket cannot be rebuilt).
    std::optional<qint64> nonce{};
    QString hash{};
    std::optional<qint64> timestamp{};
    QString error{}; // a worker that cannot build its ticket

    // "ready", "mining", "progress", "paused", "batchComplete", "solutionFound", "error".
    static QString nameOf(Kind kind);
    QVariantMap toMessage() const;
    // None for a map that is no report (the worker's port, an unknown status).
    static std::optional<WorkerReport> fromMessage(const QVariantMap& message);

    bool operator==(const WorkerReport&) const = default;
};
