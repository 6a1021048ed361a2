#include "ui/dialog_file_saver.h"

#include "ui/dialog_answer.h"
#include "ui/file_dialog_folder.h"

#include <QApplication>
#include <QFileDialog>

QCoro::Task<std::optional<QString>> DialogFileSaver::save(QByteArray bytes, QString fileName, QString mediaType)
{
    const QString folder = FileDialogFolder::start();
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Save"), folder + u'/' + fileName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setMimeTypeFilters({mediaType, QStringLiteral("application/octet-stream")});
    dialog->selectFile(fileName);
    auto answer = acceptedDialog(dialog);
    const QFileDialog* chosen = co_await std::move(answer);
    const QString path = chosen ? chosen->selectedFiles().value(0) : QString();
    if (path.isEmpty())
        co_return std::nullopt;
    FileDialogFolder::remember(path);
    writeFileAtomically(path, bytes);
    co_return path;
}
