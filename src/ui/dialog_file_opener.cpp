#include "ui/dialog_file_opener.h"

#include "ui/dialog_answer.h"
#include "ui/file_dialog_folder.h"

#include <QApplication>
#include <QFileDialog>

QCoro::Task<std::optional<FileOpener::OpenedFile>> DialogFileOpener::open(QString extension)
{
    const QString folder = FileDialogFolder::start();
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Open"), folder,
                                   QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto answer = acceptedDialog(dialog);
    const QFileDialog* chosen = co_await std::move(answer);
    const QString path = chosen ? chosen->selectedFiles().value(0) : QString();
    if (path.isEmpty())
        co_return std::nullopt;
    FileDialogFolder::remember(path);
    co_return readWholeFile(path);
}
