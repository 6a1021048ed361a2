#include "ui/dialog_file_saver.h"

#include "support/await_task.h"
#include "support/file_bytes.h"
#include "support/ui_test_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

} // namespace

// A save dialog starts where the user keeps documents (their home when there is no
// such folder), never in the program's working folder; the next one starts where the
// user last saved.
TEST(DialogFileSaver, StartsInTheDocumentsOrHomeFolderThenWhereTheUserLastSaved)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    ASSERT_NE(QDir(expected).canonicalPath(), QDir::current().canonicalPath()) << "the test cannot tell the two apart";
    DialogFileSaver saver;
    QTemporaryDir chosen;

    auto first = saver.save("jobId,status\n", "mining_jobs.csv", "text/csv");
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
    const QString path = chosen.filePath("mining_jobs.csv");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // as its Save button does
    EXPECT_EQ(awaitTask(std::move(first)), path);
    EXPECT_EQ(readFileBytes(path), "jobId,status\n");

    auto second = saver.save("again\n", "mining_jobs.csv", "text/csv");
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(chosen.path()).canonicalPath());
    dialog->reject();
    EXPECT_EQ(awaitTask(std::move(second)), std::nullopt);
}
