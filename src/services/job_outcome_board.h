#pragma once

#include "models/job_outcome.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class MiningService;

// The outcome lines of the home screen, kept with the preferences so that each stays
// until the user dismisses it, across restarts.
class JobOutcomeBoard {
public:
    // The lines to show, oldest first.
    static QList<JobOutcome> lines();
    // The job's line replaced, or a line added.
    static void put(const JobOutcome& outcome);
    // The same for many, in one write.
    static void putAll(const QList<JobOutcome>& outcomes);
    static void dismiss(const QString& jobId);
    // Found tickets the node never answered for (the app quit or stopped during their
    // broadcast) that have no line and were not dismissed, made into lines.
    static QCoro::Task<QList<JobOutcome>> unconfirmedTickets(MiningService& mining);
};
