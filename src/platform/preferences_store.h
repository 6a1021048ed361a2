#pragma once

#include "platform/preferences_writer.h"
#include "utils/async_mutex.h"
#include "utils/miner_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The persistent preferences: typed strings, integers and booleans, and JSON values,
// under flat keys, in one JSON document in the user's configuration folder. A change
// is kept in memory at once and written by a writer thread, the whole document each
// time and atomically; flushed() completes when the changes made so far are on disk.
class PreferencesStore {
public:
    // A write that did not reach the disk (a full disk, a document that is to stay as it
    // is): the changes are kept in memory, answered by the getters, and go out with the
    // next write that works.
    class NotWritten : public MinerError {
    public:
        using MinerError::MinerError;
    };

    // The user's store ("Quorix/QuorixMiner.json" in the folder the older INI settings
    // file "QuorixMiner.ini" lives in, which is moved over once and then kept as a
    // backup), unless another was put in its place (tests keep theirs in a temporary
    // folder).
    static PreferencesStore& instance();
    // The folder the application's own store lives in (the profile), known without
    // opening the store.
    static QString defaultFolder();
    static void setInstance(PreferencesStore* replacement);

    // A store in a file of the caller's choosing; when that file does not exist yet and
    // an INI settings file is given, every key of it is taken over.
    explicit PreferencesStore(const QString& path, const QString& legacyIniPath = {});
    ~PreferencesStore();

    bool contains(const QString& key) const;
    QStringList keys() const { return _entries.keys(); }
    // None when the key is absent; MinerError when the stored value is not of the type.
    // A value stored as JSON (setJson) reads as its JSON text.
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    // A value that is itself JSON, kept as the document's own JSON rather than as a
    // string of it. The caller vouches that the text is valid JSON.
    void setJson(const QString& key, const QByteArray& jsonText);
    void remove(const QString& key);
    // A list of texts kept as a JSON list's text. A value that is no such list reads as
    // none (such lists are hints); an empty list removes the key.
    QStringList getTextList(const QString& key) const;
    void setTextList(const QString& key, const QStringList& texts);

    // Why the document on disk could not be read (it does not parse, or it is there but
    // cannot be opened), naming the file; none when it could.
    // Until it is set aside, what could be read of it is used, changes stay in memory,
    // nothing is written to the file, and flushed() fails with this.
    std::optional<QString> readProblem() const;
    struct SetAside {
        QString keptAs;          // the unreadable file's new name
        qsizetype kept = 0;      // settings that go on
        int unreadable = 0;      // values that were lost
    };
    // Renames the unreadable document to "<name>.unreadable-<ms>" and writes the settings
    // that could be read (with the changes made since) as the new one. Nothing to do
    // (an empty answer) when the document was readable.
    QCoro::Task<SetAside> setAsideUnreadable();

    // Completes when every change made before the call is written; fails (NotWritten,
    // the sentence naming the file) when the write that held them failed. The changes stay
    // in memory either way and go out with the next write.
    QCoro::Task<void> flushed();
    // Told once when writing starts to fail (the first failure after a success), with a
    // sentence that says why and that the changes are kept, and once, with none, when a
    // write works again.
    void setWriteFailureListener(std::function<void(const std::optional<QString>&)> listener);
    // Writes the document again, as after a failed write, without a change.
    void writeAgain();
    // Whether changes are still on their way to the disk.
    bool isWriting() const { return _written < _generation; }

    QString fileName() const { return _path; }
    // The INI settings file of earlier versions that was taken over and is kept as a
    // backup; empty when the store was made without one.
    QString legacyIniPath() const { return _legacyIniPath; }

    // Takes `key` out of that kept backup, once its value is kept elsewhere (a secret
    // now in the secure store); the file's other keys stay as they are. Off the UI
    // thread; never fails: a file that cannot be rewritten is logged (never with the
    // value) and left as it is. A key the file does not hold changes nothing.
    QCoro::Task<void> forgetInBackup(QString key);

private:
    void _load();
    void _setUnreadable(const QString& why, int unreadableValues);
    void _put(const QString& key, QByteArray jsonText);
    void _submit();
    void _onWritten(quint64 generation, const QString& error);

    // Resumes its coroutine once the write of the given change has ended. Not a signal
    // await: two writes ending close together would resume it twice.
    struct WrittenUpTo {
        PreferencesStore* store;
        quint64 generation;
        bool await_ready() const noexcept { return store->_written >= generation; }
        void await_suspend(std::coroutine_handle<> waiter) { store->_waiters.emplace_back(generation, waiter); }
        void await_resume() const noexcept {}
    };

    const QString _path;
    const QString _legacyIniPath;
    QSet<QString> _absentFromBackup; // known not to be, or no longer, in the backup
    AsyncMutex _backupRewrite;
    PreferenceEntries _entries;
    quint64 _generation = 0; // of the newest change
    quint64 _written = 0;    // of the newest write that ended
    QString _lastError;      // of that write; empty when it worked
    std::optional<QString> _unreadable; // why the document on disk could not be read
    int _unreadableValues = 0;
    std::vector<std::pair<quint64, std::coroutine_handle<>>> _waiters;
    std::function<void(const std::optional<QString>&)> _writeFailureListener;
    std::unique_ptr<PreferencesWriter> _writer;
};
