#include "platform/single_instance.h"

#include "utils/log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray kAcknowledged = QByteArrayLiteral("raised\n");

// Short and per profile: socket paths are limited in length, profile paths are not.
QString serverNameOf(const QString& profileFolder)
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir(profileFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quorix-miner-%1").arg(QString::fromLatin1(digest.toHex().left(24)));
}

} // namespace

SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent),
      _lock(QDir(profileFolder).filePath(QStringLiteral("QuorixMiner.lock"))),
      _serverName(serverNameOf(profileFolder))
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
    return Claim::NoAnswer;
}

bool SingleInstance::_listen()
{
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
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Claim::NoAnswer;
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.canReadLine() && socket.readLine() == kAcknowledged ? Claim::HandedOver : Claim::NoAnswer;
}
