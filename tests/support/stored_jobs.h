#pragma once

#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"
#include "support/await_task.h"

// The job database of the preferences folder the tests use, read and written past the
// job store, as a test plants or checks what a run left behind.
// The stored jobs replaced by these, and the outcome lines of the jobs before them gone.
inline QCoro::Task<void> storeJobs(QList<MiningJob> jobs)
{
    JobDatabase database(MiningJobService::defaultDatabasePath());
    co_await database.replaceAll(jobs);
    for (const char* key : {"job_outcomes", "dismissed_ticket_reminders"})
        PreferencesStore::instance().remove(QString::fromLatin1(key));
}

inline QCoro::Task<QList<MiningJob>> storedJobs()
{
    JobDatabase database(MiningJobService::defaultDatabasePath());
    co_return co_await database.all();
}
