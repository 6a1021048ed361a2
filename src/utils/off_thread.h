#pragma once

#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Runs `work` where `launch` puts it (a thread of its own, a queue) and resumes the
// caller on its own thread with the result or the failure; the caller's event loop runs
// on meanwhile. The work must not touch objects of the calling thread.
template <typename T>
QCoro::Task<T> runRelayed(std::function<T()> work, std::function<void(std::function<void()>)> launch)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // Lives in the caller's thread; the worker has it renamed there when done, which
    // comes through the caller's event loop, so after the caller waits for it.
    QObject* relay = new QObject;
    launch([work = std::move(work), outcome, relay] {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        QMetaObject::invokeMethod(relay, [relay] { relay->setObjectName(QStringLiteral("done")); }, Qt::QueuedConnection);
    });
    co_await qCoro(relay, &QObject::objectNameChanged);
    relay->deleteLater();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// Runs slow, self-contained work (key derivation, a file's write) on Qt's global thread
// pool, which the application waits for as it ends: work under way when the user quits
// is finished, never cut off while the process tears down around it.
template <typename T>
QCoro::Task<T> runOffThread(std::function<T()> work)
{
    return runRelayed<T>(std::move(work), [](std::function<void()> job) {
        QThreadPool::globalInstance()->start(std::move(job));
    });
}
