#pragma once

#include "platform/secure_store.h"
#include "utils/miner_error.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

// A keyring that cannot be read or written (locked, or no Secret Service running);
// put in place for as long as it exists. Counts the writes it refused.
class FailingSecureStore : public SecureStore {
public:
    FailingSecureStore() : SecureStore(QStringLiteral("failing")), _previous(&SecureStore::instance())
    {
        SecureStore::setInstance(this);
    }
    ~FailingSecureStore() override { SecureStore::setInstance(_previous); }

    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw MinerError(QStringLiteral("The keyring is locked"));
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override
    {
        ++writes;
        throw MinerError(QStringLiteral("The keyring is locked"));
        co_return;
    }
    QCoro::Task<void> remove(QString) override
    {
        throw MinerError(QStringLiteral("The keyring is locked"));
        co_return;
    }

    int writes = 0;

private:
    SecureStore* _previous;
};

// The real keyring in front of which stands a fault: the next `failures` reads fail, at
// once or only after a wait (as a keyring that waits on an unlock prompt times out), and
// values above `maxValueBytes` are refused as Windows' Credential Manager refuses them.
// Everything else reaches the keyring that was in place.
class FlakySecureStore : public SecureStore {
public:
    enum class Failure { AtOnce, TimesOut };

    FlakySecureStore() : SecureStore(SecureStore::instance().service()), _real(&SecureStore::instance())
    {
        SecureStore::setInstance(this);
    }
    ~FlakySecureStore() override { SecureStore::setInstance(_real); }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (failures > 0 && (onlyKey.isEmpty() || key == onlyKey)) {
            --failures;
            if (failure == Failure::TimesOut) {
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(50);
                co_await wait;
                throw MinerError(QStringLiteral("Secure storage did not answer within 0.05 s while reading %1 "
                                                "(is the keyring locked?)").arg(key));
            }
            throw MinerError(QStringLiteral("Secure storage failed while reading %1: The keyring is locked").arg(key));
        }
        ++reads;
        co_return co_await _real->read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        if (maxValueBytes >= 0 && value.toUtf8().size() > maxValueBytes)
            throw MinerError(QStringLiteral("Secure storage failed while writing %1: the value is too large").arg(key));
        co_await _real->write(key, value);
    }
    QCoro::Task<void> remove(QString key) override { co_await _real->remove(key); }

    int failures = 0;
    QString onlyKey; // when set, reads of other keys pass
    Failure failure = Failure::AtOnce;
    qsizetype maxValueBytes = -1;
    int reads = 0;

private:
    SecureStore* _real;
};
