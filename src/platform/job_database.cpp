#include "platform/job_database.h"

#include "platform/job_database_file.h"
#include "platform/job_database_sql.h"
#include "utils/json_bounds.h"
#include "utils/miner_error.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

const char* const kColumns = "id, position, record, completed, successful, difficulty, owner, leader, height, start_us, content";

QAtomicInteger<quint64> connections;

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

// A write of this many jobs may change the table's figures (an earlier list moving in).
constexpr qsizetype kManyJobs = 1000;

// Every task below is named before it is awaited: GCC 12 destroys a lambda made inside a
// co_await expression twice.
template<typename T>
QCoro::Task<T> JobDatabase::_withConnection(std::function<T(QSqlDatabase&, const QString&)> work)
{
    const QString name = _connection;
    const QString path = _path;
    auto running = _thread.run<T>([name, path, work] {
        QSqlDatabase db = JobDatabaseFile::connectionOf(name, path);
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
    auto moving = _thread.run<QString>([name, path] { return JobDatabaseFile::setAside(name, path); });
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
            JobDatabaseFile::refreshStatistics(db, path);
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
        JobDatabaseFile::refreshStatistics(db, path);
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

QCoro::Task<QList<MiningJob>> JobDatabase::unansweredTickets()
{
    const QString tail = QStringLiteral(" WHERE %1 ORDER BY position").arg(QLatin1String(kUnansweredTicket));
    co_return co_await _select(tail, QVariantList());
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
