#include "platform/preferences_store.h"

#include "utils/miner_error.h"

namespace {
PreferencesStore* replacementStore = nullptr;
}

PreferencesStore& PreferencesStore::instance()
{
    if (replacementStore)
        return *replacementStore;
    static PreferencesStore store(std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorix"),
        QStringLiteral("QuorixMiner")));
    return store;
}

void PreferencesStore::setInstance(PreferencesStore* replacement)
{
    replacementStore = replacement;
}

PreferencesStore::PreferencesStore(const QString& iniPath)
    : PreferencesStore(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

PreferencesStore::PreferencesStore(std::unique_ptr<QSettings> settings)
    : _settings(std::move(settings))
{
    _settings->setAtomicSyncRequired(true);
}

bool PreferencesStore::contains(const QString& key) const
{
    return _settings->contains(key);
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return _settings->value(key).toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const
{
    const auto text = getString(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok)
        throw MinerError(QStringLiteral("Preference %1 is not an integer: %2").arg(key, *text));
    return value;
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    const auto text = getString(key);
    if (!text)
        return std::nullopt;
    if (*text == u"true")
        return true;
    if (*text == u"false")
        return false;
    throw MinerError(QStringLiteral("Preference %1 is not a boolean: %2").arg(key, *text));
}

void PreferencesStore::setString(const QString& key, const QString& value)
{
    write(key, value);
}

void PreferencesStore::setInt(const QString& key, qint64 value)
{
    write(key, value);
}

void PreferencesStore::setBool(const QString& key, bool value)
{
    write(key, value);
}

void PreferencesStore::remove(const QString& key)
{
    _settings->remove(key);
    flush();
}

void PreferencesStore::write(const QString& key, const QVariant& value)
{
    _settings->setValue(key, value);
    flush();
}

void PreferencesStore::flush()
{
    _settings->sync();
    if (_settings->status() != QSettings::NoError)
        throw MinerError(QStringLiteral("Could not write the preferences file %1")
                             .arg(_settings->fileName()));
}
