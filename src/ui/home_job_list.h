#pragma once

#include "models/job_progress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The home screen's jobs, in the order they came, each row what its card shows. It is
// changed only through apply(), so every rule about what a change does to the rows
// lives here; the screen redraws what apply() says changed.
class HomeJobList {
public:
    struct Row {
        QString jobId;
        JobProgress figures{};
        bool paused = false; // as the user set it: the card flips at once
        double speedMultiplier = 1.0;

        bool operator==(const Row&) const = default;
    };

    // A job is shown: created, resumed or continued. A shown job keeps its row.
    struct Show {
        QString jobId;
        qint64 currentNonce; // where its search stands before any report
        double speedMultiplier = 1.0;
    };
    // The jobs the coordinator runs now: they are shown, and the rest go.
    struct Running {
        QList<Show> jobs;
    };
    struct SetPaused {
        QString jobId;
        bool paused;
    };
    struct SetSpeed {
        QString jobId;
        double multiplier;
    };
    struct Remove {
        QString jobId;
    };
    struct Clear {};
    using Change = std::variant<Show, Running, JobProgress, SetPaused, SetSpeed, Remove, Clear>;

    // What a change did: the rows added or removed (the list's shape), or only the
    // figures of one row.
    enum class Effect { None, Reshaped, RowChanged };
    // A job's progress changes its row only while it is shown: a report that comes
    // after its card went (a stop, a completion) must not bring the card back.
    Effect apply(const Change& change);

    const QList<Row>& rows() const { return _rows; }
    QStringList jobIds() const;
    // Why the jobs the user has not paused mine as they do, and until when (the mining
    // policy is one for all of them); empty when they mine as the user set them.
    QString policyLine() const;
    const Row* row(const QString& jobId) const;
    bool isEmpty() const { return _rows.isEmpty(); }

private:
    Row* _find(const QString& jobId);
    Effect _show(const Show& show);
    Effect _keepRunning(const Running& running);
    Effect _update(const JobProgress& progress);
    Effect _remove(const QString& jobId);

    QList<Row> _rows;
};
