#include "platform/job_list_backup.h"

#include "platform/atomic_file.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

QString nameFor(qint64 ms)
{
    return QStringLiteral("mining_jobs-backup-%1.json").arg(ms);
}

bool holds(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == text.size() && file.readAll() == text;
}

// A backup kept before with this text; only files of its size are read.
std::optional<QString> keptBefore(const QDir& folder, const QByteArray& text)
{
    const QFileInfoList kept = folder.entryInfoList({QStringLiteral("mining_jobs-backup-*.json")}, QDir::Files);
    for (const QFileInfo& file : kept) {
        if (file.size() == text.size() && holds(file.filePath(), text))
            return file.filePath();
    }
    return std::nullopt;
}

} // namespace

namespace JobListBackup {

QString keep(const QString& folder, const QByteArray& text, qint64 ms)
{
    const QDir dir(folder);
    if (const std::optional<QString> kept = keptBefore(dir, text))
        return *kept;
    while (QFileInfo::exists(dir.filePath(nameFor(ms))) || QFileInfo(dir.filePath(nameFor(ms))).isSymLink())
        ++ms;
    const QString path = dir.filePath(nameFor(ms));
    if (const std::optional<QString> failure = AtomicFile::write(path, text))
        throw MinerError(*failure);
    if (!holds(path, text))
        throw MinerError(QStringLiteral("The backup %1 of the earlier job list does not read back as it was written")
                             .arg(QDir::toNativeSeparators(path)));
    return path;
}

} // namespace JobListBackup
