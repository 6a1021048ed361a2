#pragma once

#include "platform/secure_store.h"

#include <QHash>

// A keyring held in memory, for tests that run where no Secret Service can be reached
// (a child process in a namespace of its own); put in place for as long as it exists.
class MemorySecureStore : public SecureStore {
public:
    MemorySecureStore() : SecureStore(QStringLiteral("memory")), _previous(&SecureStore::instance())
    {
        SecureStore::setInstance(this);
    }
    ~MemorySecureStore() override { SecureStore::setInstance(_previous); }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto found = _values.constFind(key);
        co_return found == _values.cend() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        _values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        _values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> _values;
    SecureStore* _previous;
};
