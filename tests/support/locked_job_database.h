#pragma once

#include "services/mining_job_service.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Another writer holding the job database, as a second copy of the miner or a disk that
// takes no write would: the store reads on, but each of its writes waits out its time
// and fails. Released when it goes.
class LockedJobDatabase {
public:
    explicit LockedJobDatabase(const QString& path = MiningJobService::defaultDatabasePath())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~LockedJobDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    LockedJobDatabase(const LockedJobDatabase&) = delete;
    LockedJobDatabase& operator=(const LockedJobDatabase&) = delete;

    bool locked = false;

private:
    static constexpr const char* kName = "test-lock";
};
