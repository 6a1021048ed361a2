#include "ui/file_dialog_folder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Open and save dialogs start where the user keeps documents (their home when there is
// no such folder), never in the program's working folder; once the user chose a file
// somewhere, the next dialog starts there, for as long as that folder is there.
TEST(FileDialogFolder, StartsInDocumentsOrHomeThenWhereTheUserLastChose)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    ASSERT_NE(QDir(expected).canonicalPath(), QDir::current().canonicalPath()) << "the test cannot tell the two apart";
    EXPECT_EQ(FileDialogFolder::start(), expected);

    auto chosen = std::make_unique<QTemporaryDir>();
    FileDialogFolder::remember(chosen->filePath("mining_jobs.csv"));
    EXPECT_EQ(FileDialogFolder::start(), chosen->path());
    FileDialogFolder::remember({}); // nothing chosen: the folder stays
    EXPECT_EQ(FileDialogFolder::start(), chosen->path());

    chosen.reset(); // the folder went meanwhile
    EXPECT_EQ(FileDialogFolder::start(), expected);
}
