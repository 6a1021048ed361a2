#include "support/small_disk.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
constexpr char kVariable[] = "QUORIX_SMALL_DISK";
}

namespace SmallDisk {

QString folder()
{
    return qEnvironmentVariable(kVariable);
}

void runThisTestOnOne(int kilobytes)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name());
    QProcess probe;
    probe.start("unshare", {"--user", "--map-root-user", "--mount", "true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no user and mount namespace can be made here: " << probe.readAllStandardError().toStdString();

    QTemporaryDir mountPoint;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kVariable, mountPoint.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"--user", "--map-root-user", "--mount", "sh", "-c",
                            R"(mount -t tmpfs -o "size=$1k,mode=0700" tmpfs "$2" && exec "$3" --gtest_filter="$4")",
                            "sh", QString::number(kilobytes), mountPoint.path(), QCoreApplication::applicationFilePath(), name});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the test on the small disk did not end";
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << "the test did not run on the small disk:\n" << output.toStdString();
}

QString fill()
{
    const QString path = folder() + QStringLiteral("/filler");
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return path;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last partial block, byte by byte, so that not even a short file fits.
    while (filler.write("f", 1) == 1) {
    }
    return path;
}

} // namespace SmallDisk
