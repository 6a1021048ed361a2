#pragma once

#include <qcoro/qcorotask.h>

class QDialog;

// Opens `dialog` (modal to its window) without blocking and completes with its result
// code once it has finished; QDialog::Rejected when it went before answering. The
// caller reads what the dialog holds and then deletes it.
QCoro::Task<int> dialogAnswer(QDialog* dialog);
