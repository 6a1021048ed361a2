#include "ui/dialog_file_saver.h"

#include "ui/dialog_answer.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

QCoro::Task<std::optional<QString>> DialogFileSaver::save(QByteArray bytes, QString fileName, QString mediaType)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Save"),
                                                   folder + u'/' + fileName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setMimeTypeFilters({mediaType, QStringLiteral("application/octet-stream")});
    dialog->selectFile(fileName);
    auto answer = dialogAnswer(dialog);
    const int result = co_await std::move(answer);
    if (!dialog)
        co_return std::nullopt;
    const QString path = dialog->selectedFiles().value(0);
    dialog->deleteLater();
    if (result != QDialog::Accepted || path.isEmpty())
        co_return std::nullopt;
    writeFileAtomically(path, bytes);
    co_return path;
}
