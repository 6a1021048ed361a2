#include "platform/secure_store.h"

#include "utils/log.h"
#include "utils/miner_error.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

// Runs a prepared job to its end or the timeout. A job that times out is left to
// delete itself should it ever finish.
QCoro::Task<void> finish(QKeychain::Job* job, std::chrono::milliseconds timeout, QString what)
{
    job->setAutoDelete(false);
    // Listen before starting, in case a backend finishes within start().
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto done = co_await std::move(finished);
    if (!done) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        logLine(QStringLiteral("Secure storage did not answer within %1 s while %2 (is the keyring locked?)")
                    .arg(timeout.count() / 1000.0)
                    .arg(what));
        throw MinerError(SecureStore::unreachableMessage());
    }
}

// Jobs resume us from their own signal, so they are deleted later, never in place.
struct DeleteLater {
    QObject* object;
    ~DeleteLater() { object->deleteLater(); }
};

void throwOnError(QKeychain::Job* job, const QString& what)
{
    if (job->error() != QKeychain::NoError) {
        logLine(QStringLiteral("Secure storage failed while %1: %2").arg(what, job->errorString()));
        throw MinerError(SecureStore::unreachableMessage());
    }
}

} // namespace

namespace {
SecureStore* replacementStore = nullptr;
}

SecureStore& SecureStore::instance()
{
    if (replacementStore)
        return *replacementStore;
    static SecureStore store(QStringLiteral("net.quorix.miner"));
    return store;
}

void SecureStore::setInstance(SecureStore* replacement)
{
    replacementStore = replacement;
}

QString SecureStore::unreachableMessage()
{
    return QStringLiteral("The system keyring could not be reached: make sure it is running and unlocked, then try "
                          "again");
}

SecureStore::SecureStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key)
{
    const QString what = QStringLiteral("reading %1").arg(key);
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    co_await finish(job, _timeout, what);
    const DeleteLater later{job};
    if (job->error() != QKeychain::EntryNotFound) {
        throwOnError(job, what);
        co_return job->textData();
    }
    co_await _confirmAbsent(key);
    co_return std::nullopt;
}

QCoro::Task<void> SecureStore::write(QString key, QString value)
{
    const QString what = QStringLiteral("writing %1").arg(key);
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    co_await finish(job, _timeout, what);
    const DeleteLater later{job};
    throwOnError(job, what);
}

QCoro::Task<void> SecureStore::remove(QString key)
{
    const QString what = QStringLiteral("removing %1").arg(key);
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    co_await finish(job, _timeout, what);
    const DeleteLater later{job};
    if (job->error() != QKeychain::EntryNotFound)
        throwOnError(job, what);
    co_await _confirmAbsent(key);
}
