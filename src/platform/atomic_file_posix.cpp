// POSIX: each step's answer checked, since a buffered write or a rename can report
// success over a flush that failed (a full disk then leaves an empty file in place).
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor and removes the temporary file unless the rename took it.
struct Temporary {
    QByteArray path;
    int fd = -1;
    bool renamed = false;
    ~Temporary()
    {
        if (fd >= 0)
            ::close(fd);
        if (!renamed)
            ::unlink(path.constData());
    }
};

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, at, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        at += done;
        left -= done;
    }
    return true;
}

// The rename is on disk only once the folder's entry is.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace AtomicFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath()); // where it cannot be made, the open below says why
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    Temporary temporary;
    temporary.path = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    temporary.fd = ::open(temporary.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temporary.fd < 0) {
        temporary.renamed = true; // nothing was made to remove
        return failure(path, errno);
    }
    struct stat written {};
    if (!writeAll(temporary.fd, bytes) || ::fsync(temporary.fd) != 0 || ::fstat(temporary.fd, &written) != 0)
        return failure(path, errno);
    if (written.st_size != bytes.size())
        return failure(path, ENOSPC);
    const int fd = temporary.fd;
    temporary.fd = -1;
    if (::close(fd) != 0)
        return failure(path, errno);
    if (::rename(temporary.path.constData(), target.constData()) != 0)
        return failure(path, errno);
    temporary.renamed = true;
    syncFolder(QFile::encodeName(info.absolutePath()));
    return std::nullopt;
}

} // namespace AtomicFile
