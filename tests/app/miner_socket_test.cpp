// The socket on which a later start reaches the running copy, against sockets and files
// that another user planted under its name. Root plays the other user: the miner runs as an
// unprivileged one.
#include "miner_process.h"
#include "platform/single_instance.h"
#include "support/signal_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 54321;

// The socket's name for a profile, in whichever folder holds it (once /tmp).
QString socketNameOf(const QString& profileFolder)
{
    return QFileInfo(SingleInstance::socketPath(profileFolder)).fileName();
}

// The miner's user's own folders: home, configuration, and the runtime folder (0700).
class UserFolders {
public:
    UserFolders()
    {
        ::chmod(QFile::encodeName(_root.path()).constData(), 0755);
        for (const char* name : {"home", "config", "run"}) {
            QDir(_root.path()).mkdir(name);
            const QByteArray path = QFile::encodeName(_root.filePath(name));
            EXPECT_EQ(::chown(path.constData(), kUser, kUser), 0);
            ::chmod(path.constData(), 0700);
        }
    }
    QString config() const { return _root.filePath("config"); }
    // The miner's binary where this user may run it: a checkout in a folder of root's
    // alone (a fresh clone under mktemp -d) is out of its reach, so it is copied here.
    QString program() const
    {
        const QString copy = _root.filePath("quorix-miner");
        if (!QFile::exists(copy) && QFile::copy(QStringLiteral(QUORIX_MINER_PATH), copy))
            ::chmod(QFile::encodeName(copy).constData(), 0755);
        return copy;
    }
    QString runtime() const { return _root.filePath("run"); }
    QString profile() const { return config() + "/Quorix"; }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", _root.filePath("home"));
        environment.insert("XDG_RUNTIME_DIR", runtime());
        // The session's bus and display are root's.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"})
            environment.remove(name);
        return environment;
    }

private:
    QTemporaryDir _root;
};

// A socket of root's that anyone may reach, which takes what a later start sends and
// answers as the running copy would.
class Impostor {
public:
    explicit Impostor(const QString& path)
    {
        QLocalServer::removeServer(path);
        _server.setSocketOptions(QLocalServer::WorldAccessOption);
        EXPECT_TRUE(_server.listen(path)) << _server.errorString().toStdString();
        QObject::connect(&_server, &QLocalServer::newConnection, &_server, [this] {
            while (QLocalSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    if (received.contains('\n'))
                        socket->write("raised\n");
                });
            }
        });
    }
    QByteArray received;

private:
    QLocalServer _server;
};

bool isSocket(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == kUser;
}

} // namespace

// Another user's socket under the old name and a file under the new one: the miner starts
// and its later starts reach it. It takes no arguments from another user's process, and a
// later start sends none to a socket of another user's put in place of the running copy's.
TEST(MinerBinarySocket, NoArgumentsGoToOrComeFromAnotherUsersSocket)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a socket of another owner is planted by root, with the miner run as another user";
    const UserFolders user;
    const QString name = socketNameOf(user.profile());
    Impostor oldName(QDir::tempPath() + "/" + name);
    const QString newName = user.runtime() + "/" + name;
    QFile planted(newName);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();

    Miner first(user.config(), {.asUser = kUser, .program = user.program(), .environment = user.environment()});
    ASSERT_TRUE(waitUntil([&] { return first.said().contains("Mining service initialized"); }, 15000))
        << first.said().toStdString();
    EXPECT_FALSE(first.said().contains("cannot reach this copy")) << first.said().toStdString();
    EXPECT_TRUE(isSocket(newName)) << "the planted file was not replaced by the copy's socket";

    {
        QLocalSocket stranger;
        stranger.connectToServer(newName);
        if (stranger.waitForConnected(2000)) {
            stranger.write("[\"from another user\"]\n");
            stranger.waitForDisconnected(5000);
            EXPECT_TRUE(stranger.readAll().isEmpty()) << "another user's process was answered";
        }
        EXPECT_TRUE(waitUntil([&] { return first.said().contains("Refused a connection of another user"); }, 5000))
            << first.said().toStdString();
        EXPECT_FALSE(first.said().contains("Raised by a later start"));
    }

    {
        Miner later(user.config(), {.asUser = kUser, .program = user.program(), .environment = user.environment()});
        ASSERT_TRUE(waitUntil([&] { return later.process.state() == QProcess::NotRunning; }, 10000));
        EXPECT_TRUE(later.said().contains("its window was brought to the front")) << later.said().toStdString();
        EXPECT_TRUE(waitUntil([&] { return first.said().contains("Raised by a later start"); }, 5000));
    }

    const Impostor newNameTaken(newName);
    Miner later(user.config(), {.asUser = kUser, .program = user.program(), .environment = user.environment()});
    ASSERT_TRUE(waitUntil([&] { return later.process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_FALSE(later.said().contains("its window was brought to the front")) << later.said().toStdString();
    EXPECT_TRUE(later.said().contains("belongs to another user: nothing was sent to it")) << later.said().toStdString();
    EXPECT_TRUE(oldName.received.isEmpty()) << oldName.received.toStdString();
    EXPECT_TRUE(newNameTaken.received.isEmpty()) << newNameTaken.received.toStdString();
}
