#pragma once

#include "services/nonce_allocator.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <variant>

struct MineOptions;

// A state file whose content was changed after it was written: its checksum does not
// match, or the ticket it holds is none. Its text says which.
class StateDamage : public std::runtime_error {
public:
    explicit StateDamage(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// What the headless miner keeps in its --state file so that a stopped run goes on where
// it was: how far its slice is searched and, once found, the ticket and whether the node
// took it. The job and slice it belongs to are kept too: a file from another job must
// not steer this one.
struct MineState {
    struct Job {
        QString content;
        QString leader;
        QString owner;
        qint64 height;
        QString rewardType;
        qint64 difficulty;
        qint64 sliceStart;
        qint64 sliceEnd;
        std::optional<qint64> timestamp;
        bool operator==(const Job&) const = default;
    };
    struct Ticket {
        qint64 nonce;
        QString hash;
        qint64 timestamp;
        bool operator==(const Ticket&) const = default;
    };

    Job job;
    qint64 lastTried; // every nonce of the slice up to here is tried
    NonceAllocator::WorkerNonces workerLastNonces{};
    std::optional<Ticket> found{};
    bool accepted = false; // the node confirmed the found ticket
    QString nodeHash{};    // the hash it answered with
    QString broadcastError{};
    // The ends of the batches that run past their worker's cell (NonceAllocator).
    NonceAllocator::WorkerNonces workerBatchEnds{};

    // Every file written carries this format and a checksum of its content. Files of the
    // first format, which had neither, are still read: a job running across an upgrade
    // keeps its progress, and its next save adds both.
    static constexpr int kFormat = 2;
    // More than a state of 1024 workers with a node's longest kept message takes.
    static constexpr qsizetype kMostBytes = 64 * 1024;

    static Job jobOf(const MineOptions& options);
    // A state with nothing of the slice tried yet.
    static MineState fresh(const MineOptions& options);

    // None when there is no file yet; a sentence when it cannot be read, is not a state
    // file, or is damaged: its checksum does not match, or its found ticket is none.
    static std::variant<std::optional<MineState>, QString> read(const QString& path);
    // Replaces the file whole. The reason it failed, or none.
    std::optional<QString> write(const QString& path) const;

    QByteArray toJson() const;
    // Throws MinerError naming what is wrong (StateDamage for a damaged file).
    static MineState fromJson(const QByteArray& bytes);

    bool operator==(const MineState&) const = default;
};
