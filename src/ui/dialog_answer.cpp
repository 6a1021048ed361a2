#include "ui/dialog_answer.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

QCoro::Task<int> dialogAnswer(QDialog* dialog)
{
    QPointer<QDialog> alive(dialog);
    dialog->open();
    // The answer comes with the signal. Deleting the dialog on close instead would
    // lose it on some platforms (xcb), where the deletion can come first.
    const int result = co_await qCoro(dialog, &QDialog::finished);
    co_return alive ? result : int(QDialog::Rejected);
}
