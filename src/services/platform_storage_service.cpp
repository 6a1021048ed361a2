#include "services/platform_storage_service.h"

#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <QRandomGenerator>

namespace {
const QString kPrefix = QStringLiteral("encrypted_");
const QString kScrambleKeySetting = QStringLiteral("storage_scramble_key");
} // namespace

PlatformStorageService& PlatformStorageService::_instance()
{
    static PlatformStorageService service;
    return service;
}

QCoro::Task<std::optional<QString>> PlatformStorageService::read(QString key)
{
    const std::optional<QString> secured = co_await SecureStore::instance().read(key);
    if (secured) {
        // Moved there by a version that still left the copy in the kept backup.
        co_await PreferencesStore::instance().forgetInBackup(key);
        co_return secured;
    }
    const std::optional<QString> kept = PreferencesStore::instance().getString(key);
    if (kept)
        co_return _simpleDecrypt(*kept);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PlatformStorageService::readChecked(QString key)
{
    try {
        co_return co_await read(key);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("The system keyring could not be read: %1").arg(errorText(e)));
        throw MinerError(SecureStore::unreachableMessage());
    }
}

QCoro::Task<void> PlatformStorageService::write(QString key, QString value)
{
    co_await SecureStore::instance().write(key, value);
    PreferencesStore& preferences = PreferencesStore::instance();
    preferences.remove(key);
    co_await preferences.forgetInBackup(key);
}

QCoro::Task<void> PlatformStorageService::remove(QString key)
{
    co_await SecureStore::instance().remove(key);
    PreferencesStore& preferences = PreferencesStore::instance();
    preferences.remove(key);
    co_await preferences.forgetInBackup(key);
}

QString PlatformStorageService::_simpleDecrypt(const QString& value) const
{
    if (!value.startsWith(kPrefix))
        return value;
    return scramble(value.mid(kPrefix.size()), _scrambleKey());
}

QString PlatformStorageService::scramble(const QString& plain, const QString& key)
{
    QString out(plain.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plain.size(); ++i)
        out[i] = QChar(char16_t(plain[i].unicode() ^ key[i % key.size()].unicode()));
    return out;
}

QString PlatformStorageService::_scrambleKey() const
{
    PreferencesStore& preferences = PreferencesStore::instance();
    const std::optional<QString> stored = preferences.getString(kScrambleKeySetting);
    if (stored && stored->size() == kScrambleKeyLength)
        return *stored;
    QString key;
    for (int i = 0; i < kScrambleKeyLength; ++i)
        key += QChar(char16_t(0x21 + QRandomGenerator::system()->bounded(0x5e)));
    preferences.setString(kScrambleKeySetting, key);
    return key;
}
