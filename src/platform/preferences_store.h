#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The persistent preferences: typed strings, integers and booleans under flat keys, in
// an INI file of the user's configuration folder. Every write is flushed at once and
// atomically (written beside the file, then renamed into place); a write that does not
// reach the disk throws MinerError, so the caller can report it.
class PreferencesStore {
public:
    // The user's store ("Quorix"/"QuorixMiner", INI, user scope), unless another was
    // put in its place (tests keep theirs in a temporary folder).
    static PreferencesStore& instance();
    static void setInstance(PreferencesStore* replacement);
    // A store in a file of the caller's choosing (tests, tools).
    explicit PreferencesStore(const QString& iniPath);

    bool contains(const QString& key) const;
    // None when the key is absent; MinerError when the stored text is not of the type.
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    QString fileName() const { return _settings->fileName(); }

private:
    explicit PreferencesStore(std::unique_ptr<QSettings> settings);
    void write(const QString& key, const QVariant& value);
    void flush();

    std::unique_ptr<QSettings> _settings;
};
