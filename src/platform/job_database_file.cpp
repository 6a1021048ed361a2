#include "platform/job_database_file.h"

#include "platform/job_database.h"
#include "platform/job_database_sql.h"
#include "utils/log.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS jobs (id TEXT PRIMARY KEY NOT NULL, position INTEGER NOT NULL, record TEXT NOT NULL, "
    "completed INTEGER NOT NULL, successful INTEGER NOT NULL, difficulty INTEGER NOT NULL, owner TEXT NOT NULL, "
    "leader TEXT NOT NULL, height INTEGER NOT NULL, start_us INTEGER NOT NULL, content TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS jobs_by_position ON jobs (position)",
    "CREATE INDEX IF NOT EXISTS jobs_by_state ON jobs (completed, successful, position)",
    "CREATE INDEX IF NOT EXISTS jobs_by_difficulty ON jobs (difficulty, position)",
    "CREATE INDEX IF NOT EXISTS jobs_by_difficulty_desc ON jobs (difficulty DESC, position)",
    "CREATE INDEX IF NOT EXISTS jobs_by_start ON jobs (start_us, position)",
    "CREATE INDEX IF NOT EXISTS jobs_by_start_desc ON jobs (start_us DESC, position)",
    "CREATE INDEX IF NOT EXISTS jobs_by_owner ON jobs (owner)",
    "CREATE INDEX IF NOT EXISTS jobs_by_leader ON jobs (leader)",
    "CREATE INDEX IF NOT EXISTS jobs_by_height ON jobs (height)",
    "CREATE TABLE IF NOT EXISTS jobs_set_aside (id TEXT NOT NULL, record TEXT NOT NULL, set_aside_us INTEGER NOT NULL)",
};

// The query planner's figures of the table (ANALYZE), made again when the table has
// grown or shrunk well past them: without them it sorts a whole filtered set where
// walking the order's index would stop after a page.
void analyseWhenStale(QSqlDatabase& db, const QString& path)
{
    qint64 analysed = 0;
    Sql table(db, path);
    if (table.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'")).next()) {
        Sql stat(db, path);
        QSqlQuery& known = stat.exec(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'jobs' LIMIT 1"));
        analysed = known.next() ? known.value(0).toString().section(u' ', 0, 0).toLongLong() : 0;
    }
    // Positions are handed out in order: the last is the row count near enough, and is
    // read from its index's end instead of counting every row at each start.
    Sql last(db, path);
    QSqlQuery& counted = last.exec(QStringLiteral("SELECT IFNULL(MAX(position), 0) FROM jobs"));
    const qint64 rows = counted.next() ? counted.value(0).toLongLong() : 0;
    if (rows > 2 * analysed + 1000 || rows < analysed / 2)
        Sql(db, path).exec(QStringLiteral("ANALYZE"));
}

QString openFailure(const QString& path, const QString& why)
{
    return QStringLiteral("The job database %1 could not be opened: %2").arg(path, why);
}

// What is in the file's place when it holds no database SQLite could use; none when it
// is a file SQLite may try. SQLite takes an empty file for a new database, and deletes
// the journal beside it that may hold the history.
std::optional<QString> unusableEntry(const QFileInfo& file)
{
    if (file.isDir())
        return QStringLiteral("it is a folder");
    if (file.exists() && file.size() == 0)
        return QStringLiteral("it is empty (0 bytes)");
    return std::nullopt;
}

// The open's failure, with what SQLite said once and the path once: Unusable for a
// file that is no database or is damaged, never for one held by another writer.
[[noreturn]] void failOpen(const QString& path, const QSqlError& error)
{
    const QString said = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    switch (error.nativeErrorCode().toInt() & 0xff) { // the primary result code
    case 26: // SQLITE_NOTADB
        throw JobDatabase::Unusable(
            openFailure(path, QStringLiteral("it is not a database, or its header is damaged (%1)").arg(said)));
    case 11: // SQLITE_CORRUPT
        throw JobDatabase::Unusable(openFailure(path, QStringLiteral("it is damaged (%1)").arg(said)));
    default:
        throw MinerError(openFailure(path, said));
    }
}

// WAL: a crash leaves every committed transaction, and readers never wait for the writer.
void prepare(QSqlDatabase& db, const QString& path)
{
    Sql sql(db, path);
    sql.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    sql.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A query that must pass over many rows reads them mapped, not a page per call.
    sql.exec(QStringLiteral("PRAGMA mmap_size=268435456"));
    for (const char* statement : kSchema)
        sql.exec(QString::fromLatin1(statement));
    sql.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS jobs_unanswered ON jobs (position) WHERE %1")
                 .arg(QLatin1String(kUnansweredTicket)));
}

QAtomicInteger<quint64> drafts;

// A connection of its own to a draft file, closed and its files gone when it goes
// (the draft's unless it was renamed into place).
struct Draft {
    const QString name = QStringLiteral("draft-%1").arg(drafts.fetchAndAddOrdered(1));
    QString path;
    ~Draft()
    {
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
    }
};

// Puts the file `from` at `to` in one step unless something is there already: QFile's
// rename would copy over a file that another copy of the miner has just put there.
bool placeIfAbsent(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(QDir::toNativeSeparators(from).toStdWString().c_str(),
                       QDir::toNativeSeparators(to).toStdWString().c_str(), MOVEFILE_WRITE_THROUGH);
#else
    const QByteArray target = QFile::encodeName(to);
    if (::link(QFile::encodeName(from).constData(), target.constData()) == 0)
        return true;
    // A file system without hard links: only the moment between the look and the move is open.
    return errno != EEXIST && !QFileInfo::exists(to) && ::rename(QFile::encodeName(from).constData(), target.constData()) == 0;
#endif
}

// A new database is made beside its place and renamed into it whole: what is at `path`
// is then never a file SQLite has only begun (0 bytes), which would be told as empty.
void createWhole(const QString& path)
{
    Draft draft{.path = path + QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate64(), 0, 36)};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), draft.name);
        db.setDatabaseName(draft.path);
        if (!db.open())
            failOpen(path, db.lastError());
        try {
            prepare(db, draft.path);
        } catch (const SqlFailure& e) {
            failOpen(path, e.error);
        }
        db.close(); // its journal folded into it
    }
    // Another copy that made it meanwhile keeps its own.
    placeIfAbsent(draft.path, path);
}

// Renames each of `from` to the same place in `to`, in order; on a failure puts back
// what moved and answers why.
std::optional<QString> renameAll(const QStringList& from, const QStringList& to)
{
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (!QFileInfo::exists(from[i]) || QDir().rename(from[i], to[i]))
            continue;
        for (qsizetype back = i - 1; back >= 0; --back)
            QDir().rename(to[back], from[back]);
        return QStringLiteral("%1 could not be renamed").arg(from[i]);
    }
    return std::nullopt;
}

} // namespace

namespace JobDatabaseFile {

// Only a speed-up: a write that committed, or a database that opened, must not be told
// as failed because the figures could not be made (another writer holding the file).
void refreshStatistics(QSqlDatabase& db, const QString& path)
{
    try {
        analyseWhenStale(db, path);
    } catch (const MinerError& e) {
        logLine(QStringLiteral("The job database's query figures were not refreshed: %1").arg(e.message()));
    }
}

QSqlDatabase connectionOf(const QString& name, const QString& path)
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    // At a first start nothing has made the profile's folder yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw MinerError(openFailure(path, QStringLiteral("its folder cannot be made")));
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        createWhole(path);
    if (const std::optional<QString> why = unusableEntry(QFileInfo(path)))
        throw JobDatabase::Unusable(openFailure(path, *why));
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Another copy of the miner writing: wait a moment for it rather than fail at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        failOpen(path, db.lastError());
    try {
        prepare(db, path);
    } catch (const SqlFailure& e) {
        db.close();
        failOpen(path, e.error);
    }
    refreshStatistics(db, path);
    return db;
}

QString setAside(const QString& name, const QString& path)
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    const QString kept = path + QStringLiteral(".unreadable-%1").arg(QDateTime::currentMSecsSinceEpoch());
    // The journal first: beside a new file of this name it would be played into it.
    QStringList from;
    QStringList to;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
        from << path + suffix;
        to << kept + suffix;
    }
    if (const std::optional<QString> failure = renameAll(from, to))
        throw MinerError(QStringLiteral("The job database %1 could not be set aside: %2").arg(path, *failure));
    return kept;
}

} // namespace JobDatabaseFile
