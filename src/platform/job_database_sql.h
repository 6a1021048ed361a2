#pragma once

// The job database's statements, for its own sources only.
#include "utils/miner_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A found ticket the node never answered for (neither accepted nor refused), from the
// record itself: the condition of a partial index of its own, so that a start finds the
// few such jobs without reading every row.
inline constexpr const char* kUnansweredTicket =
    "successful = 1 AND json_extract(record, '$.foundNonce') IS NOT NULL "
    "AND json_extract(record, '$.broadcastSuccessful') IS NOT 1 AND json_extract(record, '$.broadcastError') IS NULL";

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
    Sql(QSqlDatabase& db, const QString& path) : _path(path), _query(db) {}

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
