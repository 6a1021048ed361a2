#include "platform/identity_file.h"

#include "platform/atomic_file.h"
#include "platform/preferences_store.h"
#include "utils/miner_error.h"
#include "utils/off_thread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString megabytes(qint64 bytes)
{
    const double value = double(bytes) / (1024 * 1024);
    return QStringLiteral("%1 MB").arg(value, 0, 'f', value < 10 ? 1 : 0);
}

} // namespace

QString IdentityFile::defaultPath()
{
    return QFileInfo(PreferencesStore::instance().fileName()).dir().filePath(QStringLiteral("identities.json"));
}

IdentityFile::IdentityFile(QString path, qint64 maxBytes) : _path(std::move(path)), _maxBytes(maxBytes) {}

QCoro::Task<std::optional<QByteArray>> IdentityFile::read() const
{
    const QString path = _path;
    const qint64 maxBytes = _maxBytes;
    auto reading = runOffThread<std::optional<QByteArray>>([path, maxBytes]() -> std::optional<QByteArray> {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return std::nullopt;
        const auto failed = [&](const QString& reason) {
            return MinerError(QStringLiteral("The identities file %1 could not be read: %2").arg(path, reason));
        };
        if (info.isDir())
            throw failed(QStringLiteral("a folder stands in its place"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw failed(file.errorString());
        const MinerError tooLarge = failed(QStringLiteral("it is larger than the %1 this app writes").arg(megabytes(maxBytes)));
        if (file.size() > maxBytes)
            throw tooLarge;
        const QByteArray bytes = file.read(maxBytes + 1); // whatever size it claims: a device claims none
        if (file.error() != QFileDevice::NoError)
            throw failed(file.errorString());
        if (bytes.size() > maxBytes)
            throw tooLarge;
        return bytes;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<void> IdentityFile::write(QByteArray bytes) const
{
    if (bytes.size() > _maxBytes)
        throw MinerError(QStringLiteral("Your identities would take %1, more than the %2 an identities file may hold: "
                                        "nothing was changed. Import fewer at a time, or delete identities you no "
                                        "longer use")
                             .arg(megabytes(bytes.size()), megabytes(_maxBytes)));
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
        if (!QDir().rename(path, aside)) // a file or a folder, whole
            throw MinerError(QStringLiteral("The identities file %1 could not be set aside as %2").arg(path, aside));
        return aside;
    });
    co_return co_await std::move(moving);
}
