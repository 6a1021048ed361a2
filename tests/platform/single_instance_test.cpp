#include "platform/single_instance.h"

#include "support/signal_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// XDG_RUNTIME_DIR as a case sets it, and as it was once the case is done.
class RuntimeVariable {
public:
    explicit RuntimeVariable(const std::optional<QString>& value) : _before(qgetenv("XDG_RUNTIME_DIR")), _was(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        if (value)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*value));
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeVariable()
    {
        if (_was)
            qputenv("XDG_RUNTIME_DIR", _before);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    const QByteArray _before;
    const bool _was;
};

bool isSocket(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A socket bound under the name whose process went: nothing answers on it.
void plantDeadSocket(const QString& path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

} // namespace

// The socket lives in the user's runtime folder when it is theirs alone, else in a 0700
// folder of the user's own; what lies under its name there (a file, a socket no process
// serves) gives way to the first copy's, and a later start hands its arguments to it.
TEST(SingleInstance, TheSocketLivesInAFolderOfTheUsersOwnAndReplacesWhatLiesUnderItsName)
{
    const QString ownFolder = QDir::tempPath() + QStringLiteral("/quorix-miner-%1").arg(::geteuid());
    QTemporaryDir runtime;
    const QString privateRuntime = runtime.filePath("private");
    const QString openRuntime = runtime.filePath("open");
    QDir().mkpath(privateRuntime);
    QDir().mkpath(openRuntime);
    ::chmod(QFile::encodeName(privateRuntime).constData(), 0700);
    ::chmod(QFile::encodeName(openRuntime).constData(), 0755);
    const struct {
        const char* what;
        std::optional<QString> variable;
        QString folder;
        bool fileUnderTheName;
    } cases[] = {
        {"a private runtime folder", privateRuntime, privateRuntime, true},
        {"a runtime folder others may enter", openRuntime, ownFolder, false},
        {"no runtime folder", std::nullopt, ownFolder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RuntimeVariable variable(c.variable);
        QTemporaryDir profile;
        const QString path = SingleInstance::socketPath(profile.path());
        ASSERT_EQ(QFileInfo(path).absolutePath().toStdString(), c.folder.toStdString());
        struct stat folder {};
        ASSERT_EQ(::lstat(QFile::encodeName(c.folder).constData(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.st_uid, ::geteuid());
        if (c.fileUnderTheName) {
            QFile planted(path);
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        } else {
            plantDeadSocket(path);
        }

        SingleInstance first(profile.path());
        ASSERT_EQ(first.claim({"quorix-miner"}), SingleInstance::Claim::First);
        EXPECT_TRUE(isSocket(path));
        QSignalSpy raised(&first, &SingleInstance::laterStart);
        // The later start blocks while it waits for the answer, as it does in its own process.
        std::future<SingleInstance::Claim> later = std::async(std::launch::async, [&profile] {
            return SingleInstance(profile.path()).claim({"quorix-miner", "--later"});
        });
        ASSERT_TRUE(waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(later.get(), SingleInstance::Claim::HandedOver);
        ASSERT_EQ(raised.size(), 1);
        EXPECT_EQ(raised.first().first().toStringList(), (QStringList{"quorix-miner", "--later"}));
    }
    EXPECT_TRUE(QDir(openRuntime).isEmpty()) << "a socket went into a folder others may enter";
}
