#include "platform/autostart.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>
#endif

namespace {

const QString kReservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// One argument of an Exec key: quoted where it holds a reserved character, with ", `, $
// and \ escaped inside the quotes, and % doubled so it is no field code. The string
// type's own escape of the backslash comes on top, since readers undo it first.
QString execArgument(const QString& argument)
{
    QString quoted = argument;
    if (std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return kReservedInExec.contains(c); })) {
        quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

} // namespace

Autostart::Autostart(QString entryPath) : _entryPath(std::move(entryPath)) {}

std::optional<QByteArray> Autostart::desktopEntry(const QString& programPath)
{
    if (std::any_of(programPath.cbegin(), programPath.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    // Name, Comment and Icon as the installed entry has them.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorix Miner\n"
                          "Comment=Mine support tickets for the Quorix network and broadcast them to your node\n"
                          "Exec=%1 %2\n"
                          "Icon=quorix-miner\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(programPath), QString::fromLatin1(kMinimizedOption))
        .toUtf8();
}

#ifdef Q_OS_WIN

namespace {
const QString kRunValue = QStringLiteral("Quorix Miner");
}

QString Autostart::defaultEntryPath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

bool Autostart::isEnabled() const
{
    return QSettings(_entryPath, QSettings::NativeFormat).contains(kRunValue);
}

std::optional<QString> Autostart::enable(const QString& programPath)
{
    QSettings run(_entryPath, QSettings::NativeFormat);
    run.setValue(kRunValue, QStringLiteral("\"%1\" %2").arg(QDir::toNativeSeparators(programPath),
                                                            QString::fromLatin1(kMinimizedOption)));
    run.sync();
    if (run.status() != QSettings::NoError)
        return QStringLiteral("Quorix Miner will not start with Windows: its entry could not be written under %1.")
            .arg(_entryPath);
    return std::nullopt;
}

std::optional<QString> Autostart::disable()
{
    QSettings run(_entryPath, QSettings::NativeFormat);
    run.remove(kRunValue);
    run.sync();
    if (run.status() != QSettings::NoError)
        return QStringLiteral("Quorix Miner will still start with Windows: its entry could not be removed from %1.")
            .arg(_entryPath);
    return std::nullopt;
}

#else

namespace {

constexpr qint64 kMostEntryBytes = 64 * 1024;

// The value of `key` in the [Desktop Entry] group, or none.
std::optional<QString> desktopEntryValue(const QByteArray& text, const QString& key)
{
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

QString Autostart::defaultEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/org.quorix.Miner.desktop");
}

bool Autostart::isEnabled() const
{
    QFile entry(_entryPath);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = entry.read(kMostEntryBytes);
    // What desktops write to switch an entry off without removing it.
    return desktopEntryValue(text, QStringLiteral("Hidden")) != QStringLiteral("true")
        && desktopEntryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")) != QStringLiteral("false");
}

std::optional<QString> Autostart::enable(const QString& programPath)
{
    const std::optional<QByteArray> entry = desktopEntry(programPath);
    if (!entry)
        return QStringLiteral("Quorix Miner will not start with the desktop: the path it runs from holds a line "
                              "break or another control character, which a desktop entry cannot hold. Move it to a "
                              "folder whose name has none.");
    if (const std::optional<QString> failure = AtomicFile::write(_entryPath, *entry))
        return QStringLiteral("Quorix Miner will not start with the desktop: %1").arg(*failure);
    return std::nullopt;
}

std::optional<QString> Autostart::disable()
{
    if (::unlink(QFile::encodeName(_entryPath).constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("Quorix Miner will still start with the desktop: %1 could not be removed: %2.")
        .arg(QDir::toNativeSeparators(_entryPath), reason);
}

#endif
