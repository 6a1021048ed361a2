#include "platform/ini_backup.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A line ending in an odd number of backslashes continues on the next (QSettings reads
// "\" before a line break as a continuation).
bool continues(const QByteArray& line)
{
    const QByteArray content = line.trimmed();
    qsizetype backslashes = 0;
    while (backslashes < content.size() && content.at(content.size() - 1 - backslashes) == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// QSettings reads its top-level keys from before any section and from [General], in
// any case and with blanks inside the brackets.
bool isGeneralSection(const QByteArray& content)
{
    const qsizetype close = content.indexOf(']');
    return close > 0 && content.mid(1, close - 1).trimmed().compare("general", Qt::CaseInsensitive) == 0;
}

bool setsKey(const QByteArray& line, const QByteArray& key)
{
    const QByteArray content = line.trimmed();
    const qsizetype equals = content.indexOf('=');
    return equals > 0 && content.left(equals).trimmed() == key;
}

} // namespace

std::optional<QByteArray> IniBackup::withoutKey(const QByteArray& text, const QString& key)
{
    const QByteArray wanted = key.toUtf8(); // the keys kept here need no escaping
    QByteArray kept;
    kept.reserve(text.size());
    bool topLevel = true;
    bool found = false;
    bool dropping = false; // the continuation of a line that went
    bool continued = false;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype newline = text.indexOf('\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        const QByteArray line = text.mid(start, end - start);
        start = end;
        if (!continued) {
            const QByteArray content = line.trimmed();
            if (content.startsWith('['))
                topLevel = isGeneralSection(content);
            dropping = topLevel && setsKey(line, wanted);
            found = found || dropping;
        }
        continued = continues(line);
        if (!dropping)
            kept += line;
    }
    if (!found)
        return std::nullopt;
    return kept;
}

IniBackup::Removal IniBackup::removeKey(const QString& path, const QString& key)
{
    const auto failed = [&](const QString& reason) {
        return Removal{false, QStringLiteral("Could not remove %1 from the kept settings file %2 (%3); it stays there")
                                  .arg(key, path, reason)};
    };
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const std::optional<QByteArray> kept = withoutKey(file.readAll(), key);
    file.close();
    if (!kept)
        return {};
    // Written beside it and renamed into place, keeping its permissions.
    QSaveFile rewritten(path);
    if (!rewritten.open(QIODevice::WriteOnly) || rewritten.write(*kept) != kept->size() || !rewritten.commit())
        return failed(rewritten.errorString());
    return {true, QStringLiteral("Removed %1 from the kept settings file %2").arg(key, path)};
}
