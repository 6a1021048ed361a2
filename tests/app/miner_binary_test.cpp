// The miner's own binary, started on a profile of an earlier version.
#include "miner_process.h"
#include "support/ui_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every file of the folder, once two looks a moment apart agree.
QMap<QString, QByteArray> settledFiles(const QString& folder)
{
    const auto look = [&folder] {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            files.insert(name, contentOf(folder + "/" + name));
        return files;
    };
    QMap<QString, QByteArray> last = look();
    for (int tries = 0; tries < 20; ++tries) {
        QTest::qWait(300);
        QMap<QString, QByteArray> now = look();
        if (now == last)
            break;
        last = std::move(now);
    }
    return last;
}

} // namespace

// Two copies on one profile would each write their own idea of it. A second start hands
// over to the first, which comes to the front, and ends without writing; the lock of a
// copy that was killed does not keep the next start out.
TEST(MinerBinaryOnTheBus, ASecondStartOnTheSameProfileBringsTheFirstForwardAndWritesNothing)
{
    QTemporaryDir config;
    const QString folder = config.filePath(QStringLiteral("Quorix"));
    auto first = std::make_unique<Miner>(config.path());
    ASSERT_TRUE(waitUntil([&] { return first->said().contains("Mining service initialized"); }, 15000)) << first->said().toStdString();
    const QMap<QString, QByteArray> before = settledFiles(folder);
    ASSERT_TRUE(before.contains("QuorixMiner.lock"));

    Miner second(config.path());
    ASSERT_TRUE(second.process.waitForFinished(2000)) << "the second copy did not end";
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.said().contains("is already running on this profile: its window was brought to the front."))
        << second.said().toStdString();
    EXPECT_TRUE(waitUntil([&] { return first->said().contains("Raised by a later start on this profile"); }));
    EXPECT_EQ(settledFiles(folder), before) << "the second copy wrote into the profile";

    first.reset(); // killed: its lock file stays behind
    ASSERT_TRUE(QFile::exists(folder + "/QuorixMiner.lock"));
    Miner third(config.path());
    EXPECT_FALSE(third.process.waitForFinished(2500)) << third.said().toStdString();
    EXPECT_TRUE(waitUntil([&] { return third.said().contains("Mining service initialized"); }, 15000));
}

// An earlier version kept the identity list, private keys in the clear, in its INI
// settings file. (On the bus: the binary keeps its master key under the miner's own name in
// the session's one keyring, which its @xcb copy must not share at the same moment.) At its first start the miner moves the list into its file with the keys
// sealed, and no copy of a key stays in the clear in any file of the profile.
TEST(MinerBinaryOnTheBus, AnEarlierProfilesKeysAreSealedAtTheFirstStart)
{
    const QString keyHex = QString(63, u'0') + u'1';
    const QString wif = QStringLiteral("KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn");
    QTemporaryDir config;
    const QString folder = config.filePath(QStringLiteral("Quorix"));
    {
        QSettings earlier(folder + QStringLiteral("/QuorixMiner.ini"), QSettings::IniFormat);
        earlier.setValue("encrypted_identities",
                         QStringLiteral(R"([{"id":"1700000000000","name":"Old","privateKey":"%1",)"
                                        R"("address":"751e76e8199196d454941c45d1b3a323f1433bd6",)"
                                        R"("createdAt":"2024-06-11T10:30:20.123","isDefault":true}])")
                             .arg(keyHex));
        earlier.setValue("node_host", "127.0.0.1");
    }
    ASSERT_TRUE(contentOf(folder + "/QuorixMiner.ini").contains(keyHex.toLatin1()));

    QProcess miner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    miner.setProcessEnvironment(environment);
    miner.start(QStringLiteral(QUORIX_MINER_PATH));
    ASSERT_TRUE(miner.waitForStarted());
    const QString listPath = folder + "/identities.json";
    EXPECT_TRUE(waitUntil([&] { return contentOf(listPath).contains("\"privateKey\":\"enc1$"); }))
        << miner.readAllStandardError().toStdString();
    // The preferences took the INI over whole at the start, so both files lose the list.
    EXPECT_TRUE(waitUntil([&] {
        return !contentOf(folder + "/QuorixMiner.ini").contains("encrypted_identities")
               && !contentOf(folder + "/QuorixMiner.json").contains("encrypted_identities");
    }));
    miner.kill();
    miner.waitForFinished();

    EXPECT_TRUE(contentOf(listPath).contains("\"name\":\"Old\""));
    EXPECT_TRUE(contentOf(folder + "/QuorixMiner.ini").contains("node_host")) << "the backup's other keys stay";
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QByteArray bytes = contentOf(folder + "/" + name);
        EXPECT_FALSE(bytes.contains(keyHex.toLatin1())) << name.toStdString();
        EXPECT_FALSE(bytes.contains(wif.toLatin1())) << name.toStdString();
    }
}

// Asked from a terminal, with no display and no profile: it answers and ends; an option
// it does not know ends with its usage and status 2, and nothing starts.
TEST(MinerBinary, AnswersHelpAndVersionWithoutADisplayAndRefusesUnknownOptions)
{
    const struct {
        QStringList arguments;
        int status;
        const char* stdoutHas;
        const char* stderrHas;
    } cases[] = {
        {{"--version"}, 0, "quorix-miner 0.1.0\n", ""},
        {{"--help"}, 0, "--version", ""},
        {{"-h"}, 0, "Usage: ", ""},
        {{"--mine-faster"}, 2, "", "Unknown option 'mine-faster'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess miner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(name);
        QTemporaryDir home;
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        miner.setProcessEnvironment(environment);
        miner.start(QStringLiteral(QUORIX_MINER_PATH), c.arguments);
        ASSERT_TRUE(miner.waitForFinished(10000));
        EXPECT_EQ(miner.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(miner.exitCode(), c.status);
        const QString out = QString::fromLocal8Bit(miner.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(miner.readAllStandardError());
        EXPECT_TRUE(out.contains(c.stdoutHas)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.stderrHas)) << err.toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(err.contains("--help")) << "no usage: " << err.toStdString();
        }
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "it wrote into the profile";
    }
}

// The profile holds the history, the node's address and the sealed keys. Whatever the
// umask the desktop gave, every file of it is the user's alone after a run, those an
// earlier version left readable to others included.
TEST(MinerBinaryOnTheBus, EveryFileOfTheProfileIsPrivateWhateverTheUmask)
{
    QTemporaryDir config;
    const QString folder = config.filePath(QStringLiteral("Quorix"));
    const mode_t umaskBefore = ::umask(022);
    {
        QSettings earlier(folder + QStringLiteral("/QuorixMiner.ini"), QSettings::IniFormat);
        earlier.setValue("encrypted_identities",
                         QStringLiteral(R"([{"id":"1700000000000","name":"Old","privateKey":"%1",)"
                                        R"("address":"751e76e8199196d454941c45d1b3a323f1433bd6",)"
                                        R"("createdAt":"2024-06-11T10:30:20.123","isDefault":true}])")
                             .arg(QString(63, u'0') + u'1'));
        earlier.setValue("mining_jobs", R"([{"id":"1","content":"ab","startTime":"2026-12-15T10:00:00.000"}])");
    }
    ASSERT_EQ(QFile::permissions(folder + "/QuorixMiner.ini") & QFileDevice::ReadOther, QFileDevice::ReadOther)
        << "the earlier version's file starts readable to others";
    QMap<QString, QByteArray> files;
    {
        Miner miner(config.path());
        ::umask(umaskBefore);
        ASSERT_TRUE(waitUntil([&] { return miner.said().contains("Mining service initialized"); }, 15000))
            << miner.said().toStdString();
        ASSERT_TRUE(waitUntil([&] { return contentOf(folder + "/identities.json").contains("enc1$"); }))
            << miner.said().toStdString();
        files = settledFiles(folder);
    }
    for (const char* expected : {"QuorixMiner.json", "QuorixMiner.ini", "identities.json", "jobs.sqlite", "QuorixMiner.lock"})
        EXPECT_TRUE(files.contains(expected)) << expected << " was not written";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u) << "the profile folder";
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        ASSERT_EQ(::stat(QFile::encodeName(folder + "/" + name).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << name.toStdString();
    }
}
