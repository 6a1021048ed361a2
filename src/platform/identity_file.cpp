#include "platform/identity_file.h"

#include "platform/atomic_file.h"
#include "platform/preferences_store.h"
#include "utils/json_bounds.h"
#include "utils/miner_error.h"
#include "utils/off_thread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Thousands of identities; the list is parsed within the same bound.
constexpr qint64 kMaxBytes = JsonBounds::kMaxBytes;
}

QString IdentityFile::defaultPath()
{
    return QFileInfo(PreferencesStore::instance().fileName()).dir().filePath(QStringLiteral("identities.json"));
}

IdentityFile::IdentityFile(QString path) : _path(std::move(path)) {}

QCoro::Task<std::optional<QByteArray>> IdentityFile::read() const
{
    const QString path = _path;
    auto reading = runOffThread<std::optional<QByteArray>>([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.exists())
            return std::nullopt;
        const auto failed = [&](const QString& reason) {
            return MinerError(QStringLiteral("The identities file %1 could not be read: %2").arg(path, reason));
        };
        if (!file.open(QIODevice::ReadOnly))
            throw failed(file.errorString());
        if (file.size() > kMaxBytes)
            throw failed(QStringLiteral("it is larger than %1 MB").arg(kMaxBytes >> 20));
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw failed(file.errorString());
        return bytes;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<void> IdentityFile::write(QByteArray bytes) const
{
    const QString path = _path;
    auto writing = runOffThread<std::optional<QString>>([path, bytes] { return AtomicFile::write(path, bytes); });
    const std::optional<QString> error = co_await std::move(writing);
    if (error)
        throw MinerError(*error);
}

QCoro::Task<QString> IdentityFile::setAside() const
{
    const QString path = _path;
    auto moving = runOffThread<QString>([path] {
        const QString aside = path + QStringLiteral(".unreadable-%1").arg(QDateTime::currentMSecsSinceEpoch());
        if (!QFile::rename(path, aside))
            throw MinerError(QStringLiteral("The identities file %1 could not be set aside as %2").arg(path, aside));
        return aside;
    });
    co_return co_await std::move(moving);
}
