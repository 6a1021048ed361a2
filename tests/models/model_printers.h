/*
 * Tells GoogleTest how to print the types compared in these tests; it picks up a PrintTo overload
 * by the argument's type. The functions are inline so that several test files can include them.
 */
#pragma once

#include "models/mining_job.h"
#include "models/mining_worker.h"
#include "utils/local_date_time.h"

#include <QString>

#include <ostream>

// Readable failure messages: without these GoogleTest prints records as raw bytes.

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The local text has no offset, so the hour repeated in autumn reads the same twice; the count
// tells such instants apart.
inline void PrintTo(const LocalDateTime& time, std::ostream* out)
{
    *out << time.toIsoText().toStdString() << " (" << time.microsecondsSinceEpoch() << " us)";
}

// Prints the stored form, so fields that toJson leaves out when unset are missing here too.
inline void PrintTo(const MiningJob& job, std::ostream* out)
{
    *out << job.toJson().dump();
}

inline void PrintTo(const MiningWorker& worker, std::ostream* out)
{
    *out << "{id " << worker.id << ", job " << worker.jobId.toStdString() << ", last "
         << worker.lastProcessedNonce << ", batch " << worker.currentBatchStart << ".."
         << worker.currentBatchEnd << ", paused " << worker.isPaused << ", active "
         << worker.isActive << ", updated " << worker.lastUpdate.microsecondsSinceEpoch()
         << ", " << worker.status.toStdString() << ", " << worker.hashRate << " H/s}";
}
