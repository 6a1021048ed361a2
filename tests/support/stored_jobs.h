#pragma once

#include "platform/job_database.h"
#include "services/mining_job_service.h"
#include "support/await_task.h"

// The job database of the preferences folder the tests use, read and written past the
// job store, as a test plants or checks what a run left behind.
inline QCoro::Task<void> storeJobs(QList<MiningJob> jobs)
{
    JobDatabase database(MiningJobService::defaultDatabasePath());
    co_await database.replaceAll(jobs);
}

inline QCoro::Task<QList<MiningJob>> storedJobs()
{
    JobDatabase database(MiningJobService::defaultDatabasePath());
    co_return co_await database.all();
}
