#pragma once

#include "widgets/form_dialog.h"

#include <qcoro/qcorotask.h>

class PasswordField;
class QPushButton;

// Asks for the identities' password and checks it: "Verify" (or Enter in the field)
// answers whether the password was right, or, where the asker wants another try,
// says "Incorrect password" and stays open. "Cancel", or closing the dialog, answers
// false. The password is neither kept nor logged.
//
// Named parts: the dialog (passwordDialog unless named), passwordField, cancelButton,
// verifyButton.
class PasswordDialog : public FormDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString field = QStringLiteral("Password");
        QString cancel = QStringLiteral("Cancel");
        QString verify = QStringLiteral("Verify");
    };
    enum class OnWrong { Close, TryAgain };

    // Opens over `parent` without blocking; the dialog is deleted once it has answered.
    static QCoro::Task<bool> ask(QWidget* parent, Texts texts, OnWrong onWrong, QString objectName);
    // The identity screen's: "Authentication Required", closing on a wrong password.
    static QCoro::Task<bool> ask(QWidget* parent);

private:
    PasswordDialog(const Texts& texts, OnWrong onWrong, QWidget* parent);
    QCoro::Task<void> _verify();

    OnWrong _onWrong;
    PasswordField* _field;
    QPushButton* _verifyButton;
    bool _verified = false;
};
