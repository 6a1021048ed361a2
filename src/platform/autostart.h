#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// "Start with the desktop, in the tray": an entry the desktop runs at login, which starts
// the given program with --minimized. Linux: a desktop entry in the user's XDG autostart
// folder; Windows: a value under the user's Run key. Each call reads or writes the disk
// (or the registry): a caller on the UI thread runs it off that thread.
class Autostart {
public:
    static constexpr const char* kMinimizedOption = "--minimized";

    // Linux: $XDG_CONFIG_HOME/autostart/org.quorix.Miner.desktop, XDG_CONFIG_HOME being
    // ~/.config where it is unset or not absolute. Windows: the current user's Run key.
    static QString defaultEntryPath();

    explicit Autostart(QString entryPath = defaultEntryPath());

    QString entryPath() const { return _entryPath; }
    // The entry is there, and the desktop was not told to skip it.
    bool isEnabled() const;
    // Each answers the sentence for the user on failure, else none.
    std::optional<QString> enable(const QString& programPath);
    std::optional<QString> disable();

    // The desktop entry that runs programPath with --minimized, or none for a path that
    // an entry cannot hold (a line break or another control character).
    static std::optional<QByteArray> desktopEntry(const QString& programPath);

private:
    QString _entryPath;
};
