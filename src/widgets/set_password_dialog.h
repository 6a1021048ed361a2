#pragma once

#include "widgets/form_dialog.h"

#include <qcoro/qcorotask.h>

class PasswordField;
class QPushButton;

// "Set Password": a new password for the identities' gate, typed twice. Refuses an
// empty one and two that differ, and stays open until one is stored or the user
// cancels. Both fields show or hide their text together.
//
// Named parts: setPasswordDialog, newPasswordField, confirmPasswordField,
// cancelButton, saveButton.
class SetPasswordDialog : public FormDialog {
    Q_OBJECT
public:
    // Answers whether a password was stored. `obscured` is whether the fields start
    // hidden; it holds their state when the dialog has closed.
    static QCoro::Task<bool> ask(QWidget* parent, bool& obscured);

private:
    SetPasswordDialog(bool obscured, QWidget* parent);
    QCoro::Task<void> _save();

    PasswordField* _password;
    PasswordField* _confirmation;
    QPushButton* _saveButton;
};
