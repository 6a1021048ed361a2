#pragma once

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

// Opens `dialog` (modal to its window) without blocking and completes with its result
// code once it has finished; QDialog::Rejected when it went before answering. The
// caller reads what the dialog holds and then deletes it.
QCoro::Task<int> dialogAnswer(QDialog* dialog);

// Opens `dialog` and completes with it once the user accepted it, or with null when
// they did not (or it went). The dialog is deleted once the caller has read it: the
// deletion waits for the event loop, which the caller does not reach before then.
template<typename Dialog>
QCoro::Task<Dialog*> acceptedDialog(Dialog* dialog)
{
    QPointer<Dialog> alive(dialog);
    auto answer = dialogAnswer(dialog);
    const int result = co_await std::move(answer);
    if (!alive)
        co_return nullptr;
    alive->deleteLater();
    co_return result == QDialog::Accepted ? alive.data() : nullptr;
}
