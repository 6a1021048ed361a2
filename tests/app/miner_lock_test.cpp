// The miner's own binary on a profile whose lock a killed copy left behind, in a folder
// that cannot take a new one: mounted read-only, or on a full disk (a user and mount
// namespace of the test's own makes either without root).
#include "miner_process.h"
#include "support/signal_wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// What `script` said on standard error, and its exit status, run as root of a user and
// mount namespace of its own with the arguments given; none when it did not end.
std::optional<QString> inNamespace(const QString& script, const QStringList& arguments,
                                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("unshare"), QStringList{"--user", "--map-root-user", "--mount", "sh", "-ec", script, "sh"}
                                               + arguments);
    if (!shell.waitForFinished(30000))
        return std::nullopt;
    return QString::fromUtf8(shell.readAllStandardError()) + QStringLiteral("exit %1").arg(shell.exitCode());
}

} // namespace

// Nothing runs on the profile, so the start says why it cannot go on rather than that a
// copy is running and did not answer.
TEST(MinerBinaryOnTheBus, AStaleLockInAFolderThatTakesNoNewOneSaysWhyNotThatACopyRuns)
{
    if (inNamespace("true", {}).value_or("") != "exit 0")
        GTEST_SKIP() << "this machine makes no user and mount namespace (unshare --user --map-root-user --mount)";
    const struct {
        const char* what;
        const char* script; // $1 the configuration folder, $2 a copy of the stale lock, $3 the miner
        const char* says;
    } cases[] = {
        {"read-only", R"(mount --bind "$1" "$1"; mount -o remount,bind,ro "$1"; exec "$3")",
         "cannot start on this profile: its folder %1 is read-only. Make it writable, then start again."},
        {"full disk", R"(mount -t tmpfs -o size=64k tmpfs "$1/Quorix"; cp "$2" "$1/Quorix/QuorixMiner.lock"
                         dd if=/dev/zero of="$1/Quorix/filler" bs=4k 2>/dev/null || true; exec "$3")",
         "cannot start on this profile: the disk that holds %1 is full. Free some space, then start again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir config;
        const QString folder = config.filePath("Quorix");
        {
            auto killed = std::make_unique<Miner>(config.path());
            ASSERT_TRUE(waitUntil([&] { return killed->said().contains("Mining service initialized"); }, 15000))
                << killed->said().toStdString();
        } // killed: its lock file stays behind
        const QString staleLock = config.filePath("stale.lock");
        ASSERT_TRUE(QFile::copy(folder + "/QuorixMiner.lock", staleLock));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const std::optional<QString> told =
            inNamespace(c.script, {config.path(), staleLock, QStringLiteral(QUORIX_MINER_PATH)}, environment);
        ASSERT_TRUE(told.has_value()) << "the miner did not end";
        EXPECT_TRUE(told->contains(QString::fromLatin1(c.says).arg(folder))) << told->toStdString();
        EXPECT_FALSE(told->contains("already running")) << told->toStdString();
        EXPECT_TRUE(told->endsWith("exit 1")) << told->toStdString();
    }
}
