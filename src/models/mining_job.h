#pragma once

#include "utils/local_date_time.h"

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// One mining job from creation to outcome; the record every part of the miner
// shares, stored as JSON by the job store.
//
// A plain value with public fields: C++ copies never alias, so a holder that
// replaces its record whole (usually with copyWith) already gets the immutability
// a shared record needs, and callers build one with designated initialisers in
// field order:
//     MiningJob{.id = id, .content = content, ..., .startTime = LocalDateTime::now()}
// The required fields have no default; leaving one out is a
// -Wmissing-field-initializers warning (an error under QUORIX_WERROR), and for
// startTime a compile error.
struct MiningJob {
    // The end nonce the create dialog stores when the user gives none.
    static constexpr qint64 kOpenEndNonce = 2147483647;

    QString id;
    QString content;
    QString leader;
    QString owner;
    qint64 height;
    QString rewardType; // "0" reputation points, "1" coins
    qint64 difficulty;
    qint64 startNonce;
    qint64 endNonce; // inclusive
    LocalDateTime startTime;
    std::optional<LocalDateTime> endTime{};
    std::optional<qint64> foundNonce{};
    std::optional<QString> foundHash{};
    bool completed = false;
    bool successful = false;
    std::optional<QString> error{}; // only ever read from storage
    bool broadcastSuccessful = false;
    std::optional<QString> broadcastError{};
    std::optional<QString> broadcastHash{};
    qint64 lastTriedNonce = 0;
    std::optional<qint64> completedNonce{}; // only ever read from storage
    std::optional<QString> completedHash{}; // only ever read from storage
    // Worker number to the last nonce it processed. QMap is implicitly shared, so
    // copies made without a new map share their source's map.
    QMap<int, qint64> workerLastNonces{};
    std::optional<double> speedMultiplier{}; // none means 1.0
    // The second of the winning attempt: the ticket the node gets must be the one
    // that was hashed. None for jobs solved before it was kept.
    std::optional<qint64> foundTimestamp{};
    // Attempts per second when the job last ran (over its last minute), for what the
    // history tells of a job that no longer runs. None for jobs that never reported.
    std::optional<double> lastHashRate{};
    // Milliseconds spent mining over all of the job's runs so far: a continued job keeps
    // its start time, so the time between its start and end includes the time it lay
    // stopped. None for jobs stored before it was kept.
    std::optional<qint64> miningMs{};
    // Worker number to the last nonce of its batch, for the batches that run past the
    // cell of its last nonce (fast workers take runs of cells); empty for the rest.
    QMap<int, qint64> workerBatchEnds{};

    // What copyWith may change. A field left unset keeps the record's value, so a
    // change can set a field but never clear it. Declared in the record's field
    // order, which designated initialisers must follow.
    struct Changes {
        std::optional<LocalDateTime> endTime{};
        std::optional<qint64> foundNonce{};
        std::optional<QString> foundHash{};
        std::optional<bool> completed{};
        std::optional<bool> successful{};
        std::optional<bool> broadcastSuccessful{};
        std::optional<QString> broadcastError{};
        std::optional<QString> broadcastHash{};
        std::optional<qint64> lastTriedNonce{};
        std::optional<QMap<int, qint64>> workerLastNonces{};
        std::optional<double> speedMultiplier{};
        std::optional<qint64> foundTimestamp{};
        std::optional<double> lastHashRate{};
        std::optional<qint64> miningMs{};
        std::optional<QMap<int, qint64>> workerBatchEnds{};
    };

    // job.copyWith({.completed = true, .successful = true})
    MiningJob copyWith(const Changes& changes) const;

    // An end the user gave: not open-ended, and not one that no nonce can reach.
    bool hasKnownRange() const { return endNonce > 0 && endNonce != kOpenEndNonce; }

    // The time spent mining (miningMs), or for jobs stored before it was kept,
    // endTime - startTime once the job has an end time.
    std::optional<std::chrono::microseconds> duration() const;

    // All 24 keys in field order, none left out; times as LocalDateTime::toIsoText.
    // "foundTimestamp", "lastHashRate", "miningMs" and "workerBatchEnds" follow them,
    // each only when the job has one.
    nlohmann::ordered_json toJson() const;
    // Strict about types: a real where an integer belongs (even 5.0), a number
    // where a string belongs, an unreadable time or worker number all throw
    // MinerError. Unknown keys are ignored.
    static MiningJob fromJson(const nlohmann::ordered_json& json);

    // toJson as compact text: the record as the job store keeps it.
    QByteArray recordText() const;
    // The list that earlier versions stored under the preference "mining_jobs" (a JSON
    // array of toJson objects), read strictly: it fails when the text is not an array or
    // any record is unreadable, naming the record; no job is skipped silently.
    static QList<MiningJob> listFromText(const QString& text);
    // What can still be read of a stored list's text that listFromText refuses: the
    // readable records in order, and how many records were not. A text that is not a
    // JSON list has no records.
    struct Salvaged {
        QList<MiningJob> jobs;
        qsizetype unreadable = 0;
    };
    static Salvaged salvageFromText(const QString& text);

    bool operator==(const MiningJob&) const = default;
};
