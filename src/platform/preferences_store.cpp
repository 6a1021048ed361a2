#include "platform/preferences_store.h"

#include "platform/ini_backup.h"
#include "platform/preferences_document.h"
#include "utils/json_bounds.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/off_thread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>

#include <nlohmann/json.hpp>

#include <limits>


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
    // The durable write's ".tmp-" and a random number, or, from earlier versions, six
    // random letters and digits; all lower case reads as a word ("backup"), which a
    // person chose, so such a file is left alone.
    const QString pattern = QRegularExpression::escape(file.fileName())
                            + QStringLiteral("\\.(tmp-[0-9a-z]+|(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6})");
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(pattern));
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60); // not one being written now
    const QFileInfoList siblings = file.dir().entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& sibling : siblings) {
        if (temporary.match(sibling.fileName()).hasMatch() && sibling.lastModified().toUTC() < settled
            && QFile::remove(sibling.filePath()))
            logLine(QStringLiteral("Removed a temporary file left by an earlier run: %1").arg(sibling.filePath()));
    }
}

QByteArray jsonString(const QString& value)
{
    return QByteArray::fromStdString(nlohmann::json(value.toStdString()).dump());
}

// Where the earlier versions' INI settings file is (or would be) for this user.
QString userIniPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorix"), QStringLiteral("QuorixMiner"))
        .fileName();
}

// Why a document that could not be opened is there all the same; none when it is not.
std::optional<QString> whyNotOpened(const QFileInfo& entry, const QFile& file)
{
    if (entry.isSymLink() && !entry.exists())
        return QStringLiteral("it links to %1, which is not there").arg(entry.symLinkTarget());
    if (!entry.exists())
        return std::nullopt;
    if (entry.isDir())
        return QStringLiteral("it is a folder");
    if (!entry.isReadable())
        return entry.owner().isEmpty() ? QStringLiteral("this user may not read it")
                                       : QStringLiteral("this user may not read it (its owner is %1)").arg(entry.owner());
    return QStringLiteral("it cannot be opened (%1)").arg(file.errorString());
}

} // namespace

QString PreferencesStore::defaultFolder()
{
    return QFileInfo(userIniPath()).absolutePath();
}

PreferencesStore& PreferencesStore::instance()
{
    if (replacementStore)
        return *replacementStore;
    static const QFileInfo ini(userIniPath());
    static PreferencesStore store(ini.dir().filePath(ini.completeBaseName() + QStringLiteral(".json")), ini.filePath());
    return store;
}

void PreferencesStore::setInstance(PreferencesStore* replacement)
{
    replacementStore = replacement;
}

PreferencesStore::PreferencesStore(const QString& path, const QString& legacyIniPath)
    : _path(path), _legacyIniPath(legacyIniPath), _writer(std::make_unique<PreferencesWriter>(path))
{
    clearLeftovers(path);
    if (!legacyIniPath.isEmpty())
        clearLeftovers(legacyIniPath);
    _load();
    QObject::connect(_writer.get(), &PreferencesWriter::written, _writer.get(),
                     [this](quint64 generation, const QString& error) { _onWritten(generation, error); });
}

// A change that a failed write held gets a last try before the writer goes.
PreferencesStore::~PreferencesStore()
{
    if (!_lastError.isEmpty())
        writeAgain();
}

void PreferencesStore::_load()
{
    QFile file(_path);
    if (file.open(QIODevice::ReadOnly)) {
        // Unbounded in size: an earlier version's document holds the whole job history.
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            _setUnreadable(QStringLiteral("it cannot be read (%1)").arg(file.errorString()), 0);
            return;
        }
        PreferencesDocument::Read read = PreferencesDocument::read(text);
        _entries = std::move(read.entries);
        if (read.error)
            _setUnreadable(*read.error, read.unreadable);
        return;
    }
    // There but closed to us: no preferences at all is the one thing it is not.
    if (const std::optional<QString> why = whyNotOpened(QFileInfo(_path), file)) {
        _setUnreadable(*why, 0);
        return;
    }
    if (_legacyIniPath.isEmpty() || !QFile::exists(_legacyIniPath))
        return;
    const QSettings legacy(_legacyIniPath, QSettings::IniFormat);
    for (const QString& key : legacy.allKeys())
        _entries.insert(key, jsonString(legacy.value(key).toString()));
    const std::optional<QString> error = PreferencesWriter::write(_path, _entries);
    logLine(error ? *error + QStringLiteral("; the settings of %1 are used meanwhile").arg(_legacyIniPath)
                  : QStringLiteral("Preferences moved from %1 to %2; the old file is kept as a backup")
                        .arg(_legacyIniPath, _path));
}

// Left in place, untouched, until the user chooses: it may hold what they need.
// Meanwhile what can be read of it is used, and nothing is written over it.
void PreferencesStore::_setUnreadable(const QString& why, int unreadableValues)
{
    _unreadable = why;
    _unreadableValues = unreadableValues;
    logLine(QStringLiteral("The preferences file %1 could not be read (%2); it stays as it is until it is set "
                           "aside, and its %3 readable setting(s) are used meanwhile")
                .arg(_path, why)
                .arg(_entries.size()));
}

QCoro::Task<void> PreferencesStore::forgetInBackup(QString key)
{
    if (_legacyIniPath.isEmpty() || _absentFromBackup.contains(key))
        co_return;
    // One rewrite at a time: two at once would each put back what the other took out.
    const AsyncMutex::Guard guard = co_await _backupRewrite.lock();
    if (_absentFromBackup.contains(key))
        co_return;
    const QString ini = _legacyIniPath;
    // The file may be large (older versions kept the job history in it).
    auto removing = runOffThread<IniBackup::Removal>([ini, key] { return IniBackup::removeKey(ini, key); });
    const IniBackup::Removal outcome = co_await std::move(removing);
    if (!outcome.message.isEmpty())
        logLine(outcome.message);
    // Looked at once per key and run, unless it failed: the next write tries again.
    if (outcome.gone)
        _absentFromBackup.insert(key);
}

bool PreferencesStore::contains(const QString& key) const
{
    return _entries.contains(key);
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    const auto found = _entries.constFind(key);
    if (found == _entries.cend())
        return std::nullopt;
    const QByteArray& json = *found;
    if (!json.startsWith('"'))
        return QString::fromUtf8(json);
    return QString::fromStdString(nlohmann::json::parse(json.cbegin(), json.cend()).get<std::string>());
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
    _put(key, jsonString(value));
}

void PreferencesStore::setInt(const QString& key, qint64 value)
{
    _put(key, QByteArray::number(value));
}

void PreferencesStore::setBool(const QString& key, bool value)
{
    _put(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void PreferencesStore::setJson(const QString& key, const QByteArray& jsonText)
{
    _put(key, jsonText);
}

void PreferencesStore::remove(const QString& key)
{
    if (_entries.remove(key) > 0)
        _submit();
}

QStringList PreferencesStore::getTextList(const QString& key) const
{
    const auto json = nlohmann::ordered_json::parse(getString(key).value_or(QString()).toStdString(), nullptr, false);
    QStringList texts;
    if (json.is_array()) {
        for (const auto& each : json) {
            if (each.is_string())
                texts.append(QString::fromStdString(each.get<std::string>()));
        }
    }
    return texts;
}

void PreferencesStore::setTextList(const QString& key, const QStringList& texts)
{
    if (texts.isEmpty()) {
        remove(key);
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& each : texts)
        list.push_back(each.toStdString());
    setString(key, QString::fromStdString(list.dump()));
}

void PreferencesStore::_put(const QString& key, QByteArray jsonText)
{
    _entries.insert(key, std::move(jsonText));
    _submit();
}

void PreferencesStore::_submit()
{
    if (_unreadable)
        return; // held in memory: the file on disk is the user's until they choose
    // Shared with the writer; the next change copies the map's nodes, never the values.
    _writer->submit(++_generation, _entries);
}

std::optional<QString> PreferencesStore::readProblem() const
{
    if (!_unreadable)
        return std::nullopt;
    return QStringLiteral("The preferences file %1 could not be read: %2").arg(_path, *_unreadable);
}

QCoro::Task<PreferencesStore::SetAside> PreferencesStore::setAsideUnreadable()
{
    if (!_unreadable)
        co_return SetAside{};
    const QString aside = _path + QStringLiteral(".unreadable-%1").arg(QDateTime::currentMSecsSinceEpoch());
    if (!QDir().rename(_path, aside)) // a folder in its place too
        throw MinerError(QStringLiteral("The preferences file %1 could not be renamed to %2").arg(_path, aside));
    const int unreadable = _unreadableValues;
    _unreadable.reset();
    logLine(QStringLiteral("The unreadable preferences file is kept as %1; %2 readable setting(s) go on, %3 unreadable")
                .arg(aside)
                .arg(_entries.size())
                .arg(unreadable));
    _submit();
    co_await flushed();
    co_return SetAside{.keptAs = aside, .kept = _entries.size(), .unreadable = unreadable};
}

QCoro::Task<void> PreferencesStore::flushed()
{
    if (const std::optional<QString> problem = readProblem())
        throw NotWritten(*problem + QStringLiteral("; nothing is written to it until it is set aside."));
    co_await WrittenUpTo{this, _generation};
    if (!_lastError.isEmpty())
        throw NotWritten(_lastError);
}

void PreferencesStore::setWriteFailureListener(std::function<void(const std::optional<QString>&)> listener)
{
    _writeFailureListener = std::move(listener);
}

void PreferencesStore::writeAgain()
{
    _submit();
}

void PreferencesStore::_onWritten(quint64 generation, const QString& error)
{
    // Told once per streak of failures; the next write tries again with everything.
    const bool began = !error.isEmpty() && _lastError.isEmpty();
    const bool ended = error.isEmpty() && !_lastError.isEmpty();
    if (began)
        logLine(error);
    if ((began || ended) && _writeFailureListener)
        _writeFailureListener(began ? std::optional(QStringLiteral("Settings could not be saved: %1 They are kept while "
                                                                   "the app runs and saved with the next change.")
                                                        .arg(error))
                                    : std::nullopt);
    _written = generation;
    _lastError = error;
    std::vector<std::coroutine_handle<>> ready;
    std::erase_if(_waiters, [&](const auto& waiter) {
        if (waiter.first > generation)
            return false;
        ready.push_back(waiter.second);
        return true;
    });
    for (const std::coroutine_handle<> waiter : ready)
        waiter.resume();
}
