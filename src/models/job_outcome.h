#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// How a job's run ended: what the coordinator tells its listeners, and what the home
// screen tells in one line until the user dismisses it (every kind but Stopped).
struct JobOutcome {
    enum class Kind {
        Accepted,        // a ticket the node took
        BroadcastFailed, // a ticket the node refused or could not be reached with
        Unconfirmed,     // a ticket whose broadcast never got an answer (a quit, a crash)
        NoSolution,      // the range used up
        Failed,          // the job could not mine
        Stopped,         // the user's stop: nothing ended, the job can be continued
    };

    QString jobId;
    Kind kind;
    QString detail{}; // the broadcast hash, or the error; empty otherwise
    QDateTime at;
    std::optional<qint64> nonce{}; // the found ticket's

    // "accepted", "broadcastFailed", "unconfirmed", "noSolution", "failed", "stopped".
    static QString nameOf(Kind kind);
    // A ticket that can be sent to the node again.
    bool offersReBroadcast() const { return kind == Kind::BroadcastFailed || kind == Kind::Unconfirmed; }

    // The lines as JSON text, and back. Reading skips what it cannot read: a line is
    // only a reminder, and the job's own record keeps the outcome.
    static QByteArray listText(const QList<JobOutcome>& outcomes);
    static QList<JobOutcome> listFromText(const QString& text);

    bool operator==(const JobOutcome&) const = default;
};
