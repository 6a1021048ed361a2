#include "platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace AtomicFile {

QString failure(const QString& path, int error)
{
    const QString name = QDir::toNativeSeparators(path);
    if (error == ENOSPC || error == EFBIG
#ifdef EDQUOT
        || error == EDQUOT
#endif
    )
        return QStringLiteral("The disk is full: %1 was not changed. Free some space and try again.").arg(name);
    return QStringLiteral("%1 was not changed: %2.").arg(name, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace AtomicFile
