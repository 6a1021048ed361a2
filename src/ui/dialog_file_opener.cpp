#include "ui/dialog_file_opener.h"

#include "ui/dialog_answer.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

QCoro::Task<std::optional<FileOpener::OpenedFile>> DialogFileOpener::open(QString extension)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Open"), folder,
                                   QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto answer = acceptedDialog(dialog);
    const QFileDialog* chosen = co_await std::move(answer);
    const QString path = chosen ? chosen->selectedFiles().value(0) : QString();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return readWholeFile(path);
}
