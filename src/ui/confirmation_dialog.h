#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

class QPushButton;

// The one way the miner asks before doing something that cannot be undone. The safe
// answer has the focus and is the default, so Enter or Escape alone never confirms;
// the user moves to the confirming button (Tab, or the mouse) to say yes.
//
// Named parts: the dialog (the name the caller gives), confirmationMessage,
// cancelButton, confirmButton.
class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString confirm;
        QString cancel = QStringLiteral("Cancel");
        bool destructive = true; // the confirming button in red
    };

    // Opens the dialog over `parent` without blocking and answers true when the user
    // confirmed. The dialog is deleted once it has answered; if `parent` goes first,
    // the question goes with it and the answer never comes.
    static QCoro::Task<bool> ask(QWidget* parent, Texts texts, QString objectName);

private:
    ConfirmationDialog(const Texts& texts, QWidget* parent);

    QPushButton* _cancel;
};
