#pragma once

#include "utils/log.h"
#include "utils/miner_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

namespace detail {
template<typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ %1 failed: %2").arg(what, errorText(e)));
    }
}
} // namespace detail

// Starts an operation without waiting for it. The coroutine keeps itself alive until
// it ends; a failure that escapes it is logged with `what`, never lost.
template<typename T>
void startDetached(QCoro::Task<T> task, const QString& what)
{
    detail::runDetached(std::move(task), what);
}
