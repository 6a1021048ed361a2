#include "platform/private_socket.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PrivateSocket {

#ifdef Q_OS_WIN

std::optional<QString> fullName(const QString& name)
{
    return name;
}

bool isThisUsersPeer(const QLocalSocket&)
{
    return true; // the pipe's access list lets no other user open it
}

#else

namespace {

// A folder, not a link, of this user's, that no one else may enter.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

std::optional<QString> privateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    // Made by this user, or found as theirs: a name another user took first is no use.
    const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/quorix-miner-%1").arg(::geteuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    return isPrivateFolder(own) ? std::optional(QFile::decodeName(own)) : std::nullopt;
}

} // namespace

std::optional<QString> fullName(const QString& name)
{
    const std::optional<QString> folder = privateFolder();
    return folder ? std::optional(*folder + u'/' + name) : std::nullopt;
}

bool isThisUsersPeer(const QLocalSocket& socket)
{
    const int descriptor = int(socket.socketDescriptor());
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(descriptor, &user, &group) == 0 && user == ::geteuid();
#endif
}

#endif

} // namespace PrivateSocket
