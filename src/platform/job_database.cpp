#include "platform/job_database.h"

#include "utils/json_bounds.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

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

const char* const kColumns = "id, position, record, completed, successful, difficulty, owner, leader, height, start_us, content";

QAtomicInteger<quint64> connections;

// A statement that failed: the file named, with what SQLite said.
class SqlFailure : public MinerError {
public:
    SqlFailure(const QString& path, const QSqlError& error)
        : MinerError(QStringLiteral("The job database %1 failed: %2").arg(path, error.text())), error(error)
    {
    }
    QSqlError error;
};

// Every statement checked.
class Sql {
public:
    Sql(QSqlDatabase& db, const QString& path) : _db(db), _path(path), _query(db) {}

    Sql& prepare(const QString& text)
    {
        if (!_query.prepare(text))
            fail(_query.lastError());
        return *this;
    }
    Sql& bind(const QVariant& value)
    {
        _query.addBindValue(value);
        return *this;
    }
    QSqlQuery& exec()
    {
        if (!_query.exec())
            fail(_query.lastError());
        return _query;
    }
    QSqlQuery& exec(const QString& text)
    {
        if (!_query.exec(text))
            fail(_query.lastError());
        return _query;
    }
    [[noreturn]] void fail(const QSqlError& error) const { throw SqlFailure(_path, error); }

private:
    QSqlDatabase& _db;
    const QString& _path;
    QSqlQuery _query;
};

// Runs `work` inside one transaction; anything that throws rolls it back.
template<typename Work>
void inTransaction(QSqlDatabase& db, const QString& path, Work work)
{
    if (!db.transaction())
        Sql(db, path).fail(db.lastError());
    try {
        work();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        Sql(db, path).fail(db.lastError());
}

MiningJob jobOf(const QSqlQuery& row)
{
    const QString id = row.value(0).toString();
    try {
        return MiningJob::fromJson(JsonBounds::parse(row.value(2).toByteArray()));
    } catch (const std::exception& e) {
        throw MinerError(QStringLiteral("Stored job %1: %2").arg(id, QString::fromUtf8(e.what())));
    }
}

QList<MiningJob> jobsOf(QSqlQuery& rows)
{
    QList<MiningJob> jobs;
    while (rows.next())
        jobs.append(jobOf(rows));
    return jobs;
}

// The row's values in kColumns' order; the position too when it is given, rather than
// worked out by the statement. For an UPDATE the id comes last, in its WHERE clause.
void bindColumns(Sql& sql, const MiningJob& job, std::optional<qint64> position = std::nullopt, bool idLast = false)
{
    if (!idLast)
        sql.bind(job.id);
    if (position)
        sql.bind(*position);
    sql.bind(QString::fromUtf8(job.recordText()))
        .bind(job.completed)
        .bind(job.successful)
        .bind(job.difficulty)
        .bind(job.owner)
        .bind(job.leader)
        .bind(job.height)
        .bind(job.startTime.microsecondsSinceEpoch())
        .bind(job.content);
    if (idLast)
        sql.bind(job.id);
}

// The WHERE clause of a query, with its values in the order they are bound.
struct Where {
    QString clause;
    QVariantList values;
};

Where whereOf(const JobQuery& query)
{
    QStringList parts;
    QVariantList values;
    switch (query.statusFilter) {
    case JobStatusFilter::all:
        break;
    case JobStatusFilter::active:
    case JobStatusFilter::stopped: {
        const QString marks = QStringList(query.running.size(), QStringLiteral("?")).join(',');
        const bool active = query.statusFilter == JobStatusFilter::active;
        parts << QStringLiteral("completed = 0 AND successful = 0 AND id %1 IN (%2)").arg(active ? "" : "NOT", marks);
        for (const QString& id : query.running)
            values << id;
        break;
    }
    case JobStatusFilter::completed:
        parts << "completed = 1";
        break;
    case JobStatusFilter::successful:
        parts << "successful = 1";
        break;
    case JobStatusFilter::failed:
        parts << "completed = 1 AND successful = 0";
        break;
    }
    // Not through the difficulty index: the range usually holds most jobs, which are
    // then better met in the order's own index than sorted whole.
    if (query.difficultyRange && query.difficultyRange->size() == 2) {
        parts << "+difficulty BETWEEN ? AND ?";
        values << query.difficultyRange->at(0) << query.difficultyRange->at(1);
    }
    const auto given = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    if (given(query.owner)) {
        parts << "owner = ?";
        values << *query.owner;
    }
    if (given(query.leader)) {
        parts << "leader = ?";
        values << *query.leader;
    }
    if (query.height) {
        parts << "height = ?";
        values << *query.height;
    }
    // Contents are hex digits: SQLite's lower() of ASCII is the whole of the case rule.
    if (given(query.content)) {
        parts << "instr(lower(content), lower(?)) > 0";
        values << *query.content;
    }
    return {parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")), values};
}

QString orderOf(JobSortOption option)
{
    switch (option) {
    case JobSortOption::creationTimeDesc:
        return QStringLiteral(" ORDER BY start_us DESC, position");
    case JobSortOption::creationTimeAsc:
        return QStringLiteral(" ORDER BY start_us, position");
    case JobSortOption::difficultyDesc:
        return QStringLiteral(" ORDER BY difficulty DESC, position");
    case JobSortOption::difficultyAsc:
        break;
    }
    return QStringLiteral(" ORDER BY difficulty, position");
}

} // namespace

JobDatabase::JobDatabase(QString path)
    : _path(std::move(path)), _connection(QStringLiteral("jobs-%1").arg(connections.fetchAndAddOrdered(1)))
{
}

JobDatabase::~JobDatabase()
{
    const QString name = _connection;
    _thread.post([name] {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    });
}

namespace {

// A write of this many jobs may change the table's figures (an earlier list moving in).
constexpr qsizetype kManyJobs = 1000;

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

// The connection of this database on the store's thread, opened at the first use.
QSqlDatabase connectionOf(const QString& name, const QString& path)
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    if (const std::optional<QString> why = unusableEntry(QFileInfo(path)))
        throw JobDatabase::Unusable(openFailure(path, *why));
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // At a first start nothing has made the profile's folder yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw MinerError(openFailure(path, QStringLiteral("its folder cannot be made")));
    // Another copy of the miner writing: wait a moment for it rather than fail at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        failOpen(path, db.lastError());
    try {
        Sql sql(db, path);
        // WAL: a crash leaves every committed transaction, and readers never wait for the writer.
        sql.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        sql.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // A query that must pass over many rows reads them mapped, not a page per call.
        sql.exec(QStringLiteral("PRAGMA mmap_size=268435456"));
        for (const char* statement : kSchema)
            sql.exec(QString::fromLatin1(statement));
        refreshStatistics(db, path);
    } catch (const SqlFailure& e) {
        db.close();
        failOpen(path, e.error);
    }
    return db;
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

// Every task below is named before it is awaited: GCC 12 destroys a lambda made inside a
// co_await expression twice.
template<typename T>
QCoro::Task<T> JobDatabase::_withConnection(std::function<T(QSqlDatabase&, const QString&)> work)
{
    const QString name = _connection;
    const QString path = _path;
    auto running = _thread.run<T>([name, path, work] {
        QSqlDatabase db = connectionOf(name, path);
        return work(db, path);
    });
    const T answer = co_await std::move(running);
    co_return answer;
}

QCoro::Task<void> JobDatabase::open()
{
    auto running = _withConnection<bool>([](QSqlDatabase&, const QString&) { return true; });
    co_await std::move(running);
}

QCoro::Task<QString> JobDatabase::setAsideFile()
{
    const QString name = _connection;
    const QString path = _path;
    auto moving = _thread.run<QString>([name, path] {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        const QString kept = path + QStringLiteral(".unreadable-%1").arg(QDateTime::currentMSecsSinceEpoch());
        // The journal first: beside a new file of this name it would be played into it.
        const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QString()};
        QStringList from;
        QStringList to;
        for (const QString& suffix : suffixes) {
            from << path + suffix;
            to << kept + suffix;
        }
        if (const std::optional<QString> failure = renameAll(from, to))
            throw MinerError(QStringLiteral("The job database %1 could not be set aside: %2").arg(path, *failure));
        return kept;
    });
    const QString kept = co_await std::move(moving);
    co_return kept;
}

QCoro::Task<QStringList> JobDatabase::put(QList<MiningJob> jobs, Write mode)
{
    auto running = _withConnection<QStringList>([jobs, mode](QSqlDatabase& db, const QString& path) {
        QStringList stored;
        inTransaction(db, path, [&] {
            Sql known(db, path);
            known.prepare(QStringLiteral("SELECT 1 FROM jobs WHERE id = ?"));
            Sql insert(db, path);
            insert.prepare(QStringLiteral("INSERT INTO jobs (%1) VALUES (?, (SELECT IFNULL(MAX(position), 0) + 1 FROM jobs), "
                                          "?, ?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(QLatin1String(kColumns)));
            Sql update(db, path);
            update.prepare(QStringLiteral("UPDATE jobs SET record = ?, completed = ?, successful = ?, difficulty = ?, "
                                          "owner = ?, leader = ?, height = ?, start_us = ?, content = ? WHERE id = ?"));
            for (const MiningJob& job : jobs) {
                const bool isStored = known.bind(job.id).exec().next();
                if (isStored)
                    stored.append(job.id);
                if (isStored && mode != Write::OnlyNew) {
                    bindColumns(update, job, std::nullopt, /*idLast*/ true);
                    update.exec();
                } else if (!isStored && mode != Write::OnlyExisting) {
                    bindColumns(insert, job);
                    insert.exec();
                }
            }
        });
        if (jobs.size() >= kManyJobs)
            refreshStatistics(db, path);
        return stored;
    });
    const QStringList stored = co_await std::move(running);
    co_return stored;
}

QCoro::Task<void> JobDatabase::replaceAll(QList<MiningJob> jobs)
{
    auto running = _withConnection<bool>([jobs](QSqlDatabase& db, const QString& path) {
        inTransaction(db, path, [&] {
            Sql(db, path).exec(QStringLiteral("DELETE FROM jobs"));
            Sql sql(db, path);
            sql.prepare(QStringLiteral("INSERT INTO jobs (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(QLatin1String(kColumns)));
            qint64 position = 0;
            for (const MiningJob& job : jobs) {
                bindColumns(sql, job, ++position);
                sql.exec();
            }
        });
        refreshStatistics(db, path);
        return true;
    });
    co_await std::move(running);
}

// Arguments named before they are awaited: GCC 12 cannot take an initializer list's
// array into the coroutine frame from inside a co_await expression.
QCoro::Task<std::optional<MiningJob>> JobDatabase::get(QString id)
{
    const QString tail = QStringLiteral(" WHERE id = ?");
    QVariantList values;
    values << id;
    const QList<MiningJob> found = co_await _select(tail, values);
    if (found.isEmpty())
        co_return std::nullopt;
    const std::optional<MiningJob> first = found.first(); // named: see above
    co_return first;
}

QCoro::Task<QList<MiningJob>> JobDatabase::all()
{
    const QString tail = QStringLiteral(" ORDER BY position");
    co_return co_await _select(tail, QVariantList());
}

QCoro::Task<QList<MiningJob>> JobDatabase::active()
{
    const QString tail = QStringLiteral(" WHERE completed = 0 AND successful = 0 ORDER BY position");
    co_return co_await _select(tail, QVariantList());
}

QCoro::Task<QList<MiningJob>> JobDatabase::query(JobQuery query, qsizetype offset, qsizetype limit)
{
    Where where = whereOf(query);
    where.values << qint64(limit < 0 ? -1 : limit) << qint64(offset);
    const QString tail = where.clause + orderOf(query.sortBy) + QStringLiteral(" LIMIT ? OFFSET ?");
    co_return co_await _select(tail, where.values);
}

QCoro::Task<QList<MiningJob>> JobDatabase::_select(QString tail, QVariantList values)
{
    auto running = _withConnection<QList<MiningJob>>([tail, values](QSqlDatabase& db, const QString& path) {
        Sql sql(db, path);
        sql.prepare(QStringLiteral("SELECT %1 FROM jobs").arg(QLatin1String(kColumns)) + tail);
        for (const QVariant& value : values)
            sql.bind(value);
        return jobsOf(sql.exec());
    });
    const QList<MiningJob> answer = co_await std::move(running);
    co_return answer;
}

QCoro::Task<qsizetype> JobDatabase::count(JobQuery query)
{
    const Where where = whereOf(query);
    auto running = _withConnection<qsizetype>([where](QSqlDatabase& db, const QString& path) {
        Sql sql(db, path);
        sql.prepare(QStringLiteral("SELECT COUNT(*) FROM jobs") + where.clause);
        for (const QVariant& value : where.values)
            sql.bind(value);
        QSqlQuery& row = sql.exec();
        return row.next() ? qsizetype(row.value(0).toLongLong()) : 0;
    });
    const qsizetype answer = co_await std::move(running);
    co_return answer;
}

namespace {

// The distinct values of a column, in the order JobFilterOptions::of gives them.
template<typename T>
QList<T> distinct(QSqlDatabase& db, const QString& path, const char* column)
{
    Sql sql(db, path);
    QSqlQuery& rows = sql.exec(QStringLiteral("SELECT DISTINCT %1 FROM jobs").arg(QLatin1String(column)));
    QList<T> values;
    while (rows.next())
        values.append(rows.value(0).value<T>());
    std::sort(values.begin(), values.end()); // by UTF-16 code unit, as the in-memory options
    return values;
}

} // namespace

QCoro::Task<JobFilterOptions> JobDatabase::filterOptions()
{
    auto running = _withConnection<JobFilterOptions>([](QSqlDatabase& db, const QString& path) {
        return JobFilterOptions{.owners = distinct<QString>(db, path, "owner"),
                                .leaders = distinct<QString>(db, path, "leader"),
                                .heights = distinct<qint64>(db, path, "height"),
                                .difficulties = distinct<qint64>(db, path, "difficulty")};
    });
    const JobFilterOptions answer = co_await std::move(running);
    co_return answer;
}

QCoro::Task<qsizetype> JobDatabase::setAsideUnreadable()
{
    auto running = _withConnection<qsizetype>([](QSqlDatabase& db, const QString& path) {
        qsizetype moved = 0;
        inTransaction(db, path, [&] {
            Sql rows(db, path);
            QSqlQuery& all = rows.exec(QStringLiteral("SELECT %1 FROM jobs").arg(QLatin1String(kColumns)));
            QStringList unreadable;
            while (all.next()) {
                try {
                    jobOf(all);
                } catch (const MinerError&) {
                    unreadable << all.value(0).toString();
                }
            }
            for (const QString& id : unreadable) {
                Sql(db, path)
                    .prepare(QStringLiteral("INSERT INTO jobs_set_aside (id, record, set_aside_us) SELECT id, record, ? "
                                            "FROM jobs WHERE id = ?"))
                    .bind(LocalDateTime::now().microsecondsSinceEpoch())
                    .bind(id)
                    .exec();
                Sql(db, path).prepare(QStringLiteral("DELETE FROM jobs WHERE id = ?")).bind(id).exec();
            }
            moved = unreadable.size();
        });
        return moved;
    });
    const qsizetype answer = co_await std::move(running);
    co_return answer;
}
