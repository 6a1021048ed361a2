#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The INI settings file of earlier versions, kept as a backup once the preferences
// have taken it over. Its keys go from it one at a time and line by line: every other
// byte stays as it was, so nothing else the user may need from it is rewritten.
class IniBackup {
public:
    // What became of a key that was to go: whether the file is now without it, and
    // what to log (empty when there was nothing to do). Never the value.
    struct Removal {
        bool gone = true;
        QString message;
    };

    // Takes the top-level `key` out of the file at `path`, atomically. A missing file
    // or a file without the key is left alone.
    static Removal removeKey(const QString& path, const QString& key);

    // `text` without the lines that set `key` at its top level (before any section or
    // in [General], where QSettings keeps keys without a group), a value continued
    // over several lines included; none when no line sets it.
    static std::optional<QByteArray> withoutKey(const QByteArray& text, const QString& key);
};
