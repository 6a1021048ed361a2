#pragma once

#include "widgets/form_dialog.h"

#include <qcoro/qcorotask.h>

class PasswordField;
class QPushButton;

// Asks for the identities' password and checks it: "Verify" (or Enter in the field)
// answers whether the password was right; "Cancel", or closing the dialog, answers
// false. The password is neither kept nor logged.
//
// Named parts: passwordDialog, passwordField, cancelButton, verifyButton.
class PasswordDialog : public FormDialog {
    Q_OBJECT
public:
    // Opens over `parent` without blocking; the dialog is deleted once it has answered.
    static QCoro::Task<bool> ask(QWidget* parent);

private:
    explicit PasswordDialog(QWidget* parent);
    QCoro::Task<void> _verify();

    PasswordField* _field;
    QPushButton* _verifyButton;
    bool _verified = false;
};
