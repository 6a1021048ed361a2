#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Where the identity service keeps its secrets (the identity list with its private
// keys, the password hash): the platform's credential vault. Values that an older
// version left in the preferences, plain or scrambled ("encrypted_" and an XOR with an
// 18-character key), are still read.
class PlatformStorageService {
public:
    static constexpr int kScrambleKeyLength = 18;

    static PlatformStorageService& _instance();

    // The vault's value, else the preferences' value unscrambled, else none. A vault
    // that cannot be read is a failure passed on. Once the vault holds a value, the
    // copy in the kept settings file of earlier versions goes.
    QCoro::Task<std::optional<QString>> read(QString key);
    // As read, but a keyring that fails says so in SecureStore::unreachableMessage(); the
    // failure itself is logged.
    QCoro::Task<std::optional<QString>> readChecked(QString key);
    // Into the vault, then the preferences' copy and the kept backup's go.
    QCoro::Task<void> write(QString key, QString value);
    // From the vault, the preferences and the kept backup.
    QCoro::Task<void> remove(QString key);

    QString _simpleDecrypt(const QString& value) const;
    // The scrambled form of `plain` under `key` (its own inverse), for reading and
    // for tests that leave such values behind.
    static QString scramble(const QString& plain, const QString& key);

private:
    // A setting of the application ("storage_scramble_key"), made once when absent.
    QString _scrambleKey() const;
};
