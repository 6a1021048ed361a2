#include "platform/private_files.h"

#include "utils/log.h"

#include <QDir>
#include <QFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace PrivateFiles {

#ifdef _WIN32
// The profile lives under the user's AppData, whose ACL already keeps other users out.
void restrictProcess() {}
void tighten(const QString&) {}
#else
void restrictProcess()
{
    ::umask(077);
}

namespace {
void restrict(const QString& path, mode_t wanted)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || S_ISLNK(status.st_mode) || (status.st_mode & 07777) == wanted)
        return;
    if (::chmod(name.constData(), wanted) == 0)
        logLine(QStringLiteral("Made %1 private to this user (mode %2)").arg(path, QString::number(wanted, 8)));
    else
        logLine(QStringLiteral("Could not make %1 private to this user").arg(path));
}
} // namespace

void tighten(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    restrict(dir.absolutePath(), 0700);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        restrict(dir.absoluteFilePath(name), 0600);
}
#endif

} // namespace PrivateFiles
