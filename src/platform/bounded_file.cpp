#include "platform/bounded_file.h"

#include <QFile>
#include <QFileInfo>

namespace BoundedFile {

std::variant<QByteArray, Failure> read(const QString& path, qsizetype maxBytes)
{
    if (!QFileInfo::exists(path))
        return Failure{Fault::Missing};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Failure{Fault::Unreadable, file.errorString()};
    // One byte past the bound tells a file that is too large from one that just fits.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 done = file.read(bytes.data() + got, bytes.size() - got);
        if (done < 0)
            return Failure{Fault::Unreadable, file.errorString()};
        if (done == 0)
            break;
        got += qsizetype(done);
    }
    if (got > maxBytes)
        return Failure{Fault::TooLarge};
    bytes.truncate(got);
    return bytes;
}

} // namespace BoundedFile
