#pragma once

#include <QSqlDatabase>
#include <QString>

// The job database's file, on the store's thread: opened (made whole when new), its
// query figures kept fresh, and set aside whole when it holds no database.
namespace JobDatabaseFile {

// The open connection `name` to the file at `path`, opened at the first use. Fails
// with JobDatabase::Unusable for a file that is no database, MinerError otherwise.
QSqlDatabase connectionOf(const QString& name, const QString& path);

// Closes the connection and moves the file, its journal first, to
// "<path>.unreadable-<ms>"; answers that name. MinerError when it cannot be moved.
QString setAside(const QString& name, const QString& path);

// The query planner's figures (ANALYZE), made again when the table has grown or shrunk
// well past them; a failure is only logged.
void refreshStatistics(QSqlDatabase& db, const QString& path);

} // namespace JobDatabaseFile
