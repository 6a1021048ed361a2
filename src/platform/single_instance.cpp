#include "platform/single_instance.h"

#include "platform/private_socket.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStorageInfo>
#include <QThread>

#include <optional>
#include <utility>

namespace {

const QByteArray kAcknowledged = QByteArrayLiteral("raised\n");

// Why no lock file can be written in the folder, if a reason can be seen.
std::optional<SingleInstance::Claim> whyNoLockFits(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (storage.isReadOnly() || !QFileInfo(folder).isWritable())
        return SingleInstance::Claim::ReadOnlyFolder;
    if (storage.isValid() && storage.bytesAvailable() < storage.blockSize())
        return SingleInstance::Claim::FullDisk;
    return std::nullopt;
}

} // namespace

// Short and per profile: socket paths are limited in length, profile paths are not. In a
// folder of this user's own: in a shared one (/tmp), another user could take the name
// first, and later starts would hand their arguments to that user's process.
QString SingleInstance::socketPath(const QString& profileFolder)
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir(profileFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return PrivateSocket::fullName(QStringLiteral("quorix-miner-%1").arg(QString::fromLatin1(digest.toHex().left(24))))
        .value_or(QString());
}

SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent),
      _folder(profileFolder),
      _lock(QDir(profileFolder).filePath(QStringLiteral("QuorixMiner.lock"))),
      _serverName(socketPath(profileFolder))
{
    QDir().mkpath(profileFolder);
    _lock.setStaleLockTime(0); // held for the whole run: only a dead holder makes it stale
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (_lock.tryLock(0)) {
            _listen(); // without it later starts wait and end: better than two copies
            return Claim::First;
        }
        if (_lock.error() != QLockFile::LockFailedError) {
            // A folder that takes no lock file: run, as before there was a lock.
            logLine(QStringLiteral("The profile's lock %1 could not be taken (error %2); no check for a second copy")
                        .arg(_lock.fileName())
                        .arg(int(_lock.error())));
            return Claim::First;
        }
        const Claim handed = _handOver(arguments, int(deadline.remainingTime()));
        if (handed == Claim::HandedOver)
            return handed;
        QThread::msleep(50); // the holder may be ending, or only just starting
    }
    // A copy that was killed left its lock, which a full disk or a read-only folder keeps
    // from being replaced: nothing runs, so say why.
    return whyNoLockFits(_folder).value_or(Claim::NoAnswer);
}

bool SingleInstance::_listen()
{
    if (_serverName.isEmpty()) {
        logLine(QStringLiteral("Later starts on this profile cannot reach this copy: no folder of this user's own "
                               "holds its socket"));
        return false;
    }
    // Held by this process now, so a socket left behind is a dead copy's.
    QLocalServer::removeServer(_serverName);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_serverName)) {
        logLine(QStringLiteral("Later starts on this profile cannot reach this copy: %1").arg(_server->errorString()));
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            if (!PrivateSocket::isThisUsersPeer(*socket)) {
                logLine(QStringLiteral("Refused a connection of another user to this profile's socket"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QJsonArray given = QJsonDocument::fromJson(socket->readLine()).array();
                QStringList arguments;
                for (const auto& value : given)
                    arguments.append(value.toString());
                socket->write(kAcknowledged);
                socket->disconnectFromServer();
                logLine(QStringLiteral("Raised by a later start on this profile"));
                emit laterStart(arguments);
            });
        }
    });
    return true;
}

SingleInstance::Claim SingleInstance::_handOver(const QStringList& arguments, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    if (_serverName.isEmpty())
        return Claim::NoAnswer;
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Claim::NoAnswer;
    if (!PrivateSocket::isThisUsersPeer(socket)) {
        if (!std::exchange(_toldOfStranger, true))
            logLine(QStringLiteral("The socket %1 belongs to another user: nothing was sent to it").arg(_serverName));
        return Claim::NoAnswer;
    }
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.canReadLine() && socket.readLine() == kAcknowledged ? Claim::HandedOver : Claim::NoAnswer;
}
