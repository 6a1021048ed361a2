#include "platform/file_saver.h"

#include "utils/miner_error.h"

#include <QSaveFile>

namespace {

class NoFileSaver : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> save(QByteArray, QString, QString) override
    {
        throw MinerError(QStringLiteral("Saving files is not available here"));
        co_return std::nullopt;
    }
};

FileSaver* current = nullptr;

} // namespace

FileSaver& FileSaver::instance()
{
    static NoFileSaver none;
    return current ? *current : none;
}

void FileSaver::setInstance(FileSaver* saver)
{
    current = saver;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw MinerError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}
