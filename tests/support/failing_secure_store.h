#pragma once

#include "platform/secure_store.h"
#include "utils/miner_error.h"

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
