#include "ui/dialog_file_opener.h"

#include "ui/dialog_answer.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

QCoro::Task<std::optional<FileOpener::OpenedFile>> DialogFileOpener::open(QString extension)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Open"), folder,
                                                   QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto answer = dialogAnswer(dialog);
    const int result = co_await std::move(answer);
    if (!dialog)
        co_return std::nullopt;
    const QString path = dialog->selectedFiles().value(0);
    dialog->deleteLater();
    if (result != QDialog::Accepted || path.isEmpty())
        co_return std::nullopt;
    co_return readWholeFile(path);
}
