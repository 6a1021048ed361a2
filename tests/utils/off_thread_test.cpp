#include "utils/off_thread.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A quit while a key is derived or a file written off the UI thread waits for that work:
// the process ends after it, not in the middle of it.
TEST(OffThread, WorkUnderWayWhenTheApplicationQuitsIsFinishedBeforeTheProcessEnds)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("written");
    QProcess probe;
    probe.start(QStringLiteral(QUORIX_OFF_THREAD_EXIT_PROBE), {path});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the work was cut off by the end of the process";
    EXPECT_EQ(written.readAll(), "done");
}
