#include "platform/file_opener.h"

#include "utils/miner_error.h"

#include <QFile>
#include <QFileInfo>

namespace {

class NoFileOpener : public FileOpener {
public:
    QCoro::Task<std::optional<OpenedFile>> open(QString) override
    {
        throw MinerError(QStringLiteral("Opening files is not available here"));
        co_return std::nullopt;
    }
};

FileOpener* current = nullptr;

} // namespace

FileOpener& FileOpener::instance()
{
    static NoFileOpener none;
    return current ? *current : none;
}

void FileOpener::setInstance(FileOpener* opener)
{
    current = opener;
}

FileOpener::OpenedFile readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MinerError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    if (file.size() > FileOpener::kMaxBytes)
        throw MinerError(QStringLiteral("%1 is too large (over %2 MB)").arg(path).arg(FileOpener::kMaxBytes >> 20));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MinerError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return {QFileInfo(path).fileName(), bytes};
}
