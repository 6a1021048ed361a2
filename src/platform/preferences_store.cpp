#include "platform/preferences_store.h"

#include "utils/log.h"
#include "utils/miner_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

namespace {

PreferencesStore* replacementStore = nullptr;

// What a process killed in the middle of a write leaves beside the file: an empty lock
// (the next write would wait half a minute for it to go stale, with the window frozen)
// and the temporary copy it was about to rename into place.
void clearLeftovers(const QString& path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    if (QFile::exists(lockPath)) {
        qint64 pid = 0;
        QString host;
        QString application;
        // A live writer puts its process ID in the lock at once; an empty one has none.
        if (!QLockFile(lockPath).getLockInfo(&pid, &host, &application) && QFile::remove(lockPath))
            logLine(QStringLiteral("Removed an empty lock file left by an earlier run: %1").arg(lockPath));
    }
    const QFileInfo file(path);
    // Six random letters and digits; all lower case reads as a word ("backup"), which
    // a person chose, so such a file is left alone.
    const QString pattern =
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6}");
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(pattern));
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60); // not one being written now
    const QFileInfoList siblings = file.dir().entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& sibling : siblings) {
        if (temporary.match(sibling.fileName()).hasMatch() && sibling.lastModified().toUTC() < settled
            && QFile::remove(sibling.filePath()))
            logLine(QStringLiteral("Removed a temporary file left by an earlier run: %1").arg(sibling.filePath()));
    }
}

} // namespace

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
    clearLeftovers(_settings->fileName());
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
    if (_settings->status() == QSettings::NoError)
        return;
    const QString path = _settings->fileName();
    // QSettings keeps the first error for good: a fresh one lets the next write report
    // its own outcome. What this write held is the caller's to write again.
    _settings.reset();
    _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    _settings->setAtomicSyncRequired(true);
    throw MinerError(QStringLiteral("Could not write the preferences file %1").arg(path));
}
