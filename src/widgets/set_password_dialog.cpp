/*
 * Builds the two-field password form and runs it as a coroutine. ask opens the dialog and waits
 * for its answer; meanwhile the Save button starts _save, which checks the fields, has the
 * identity service store the password and accepts the dialog only when that succeeded. Both
 * coroutines can outlive the dialog, so each holds a QPointer and looks at it after its co_await
 * before it touches a member.
 */
#include "widgets/set_password_dialog.h"

#include "services/identity_service.h"
#include "ui/dialog_answer.h"
#include "utils/start_detached.h"
#include "widgets/password_field.h"
#include "widgets/snackbar.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SetPasswordDialog::SetPasswordDialog(bool obscured, QWidget* parent) : FormDialog(QStringLiteral("Set Password"), parent)
{
    setObjectName("setPasswordDialog");
    addText(QStringLiteral("Create a password to protect your identities"), "body");
    const auto field = [this, obscured](const QString& label, const char* name) {
        addText(label, "fieldLabel");
        auto* input = new PasswordField(this);
        input->setObjectName(name);
        input->setAccessibleName(label);
        input->setMinimumWidth(320);
        input->setRevealed(!obscured);
        content()->addWidget(input);
        return input;
    };
    _password = field(QStringLiteral("Password"), "newPasswordField");
    _confirmation = field(QStringLiteral("Confirm Password"), "confirmPasswordField");
    connect(_password, &PasswordField::revealChanged, _confirmation, &PasswordField::setRevealed);
    connect(_confirmation, &PasswordField::revealChanged, _password, &PasswordField::setRevealed);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    _saveButton = addButton(QStringLiteral("Save"), "primary", "saveButton");
    _saveButton->setDefault(true);
    connect(_saveButton, &QPushButton::clicked, this,
            [this] { startDetached(_save(), QStringLiteral("Setting the password")); });
}

QCoro::Task<bool> SetPasswordDialog::ask(QWidget* parent, bool& obscured)
{
    QPointer<SetPasswordDialog> dialog = new SetPasswordDialog(obscured, parent);
    auto answer = dialogAnswer(dialog);
    // Set before the co_await, since the lines after it run only once the dialog has been
    // answered.
    dialog->_password->setFocus();
    const int result = co_await std::move(answer);
    // The dialog can be deleted during the wait, with its parent for instance. Then `obscured`
    // keeps the caller's value.
    if (!dialog)
        co_return false;
    obscured = !dialog->_password->isRevealed();
    // Comes after the last read of a field. The deletion itself waits for the event loop, so
    // handlers of the dialog still on the stack can finish.
    dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<void> SetPasswordDialog::_save()
{
    const QString password = _password->text();
    // Checked first, because two empty fields are equal and would pass the comparison below.
    if (password.isEmpty()) {
        Snackbar::showMessage(this, QStringLiteral("Password cannot be empty"), Snackbar::Kind::Error);
        co_return;
    }
    if (_confirmation->text() != password) {
        Snackbar::showMessage(this, QStringLiteral("Passwords do not match"), Snackbar::Kind::Error);
        co_return;
    }
    QPointer<SetPasswordDialog> self(this);
    // Off while the request runs, so a second click cannot start another. A way out that leaves
    // the dialog open has to turn it on again.
    _saveButton->setEnabled(false);
    auto setting = IdentityService::_instance().setPassword(password);
    const bool stored = co_await std::move(setting);
    // Cancel still works during the wait and makes ask delete the dialog, so it may be gone here.
    if (!self)
        co_return;
    if (stored) {
        accept();
        co_return;
    }
    _saveButton->setEnabled(true);
    Snackbar::showMessage(this, QStringLiteral("Failed to set password"), Snackbar::Kind::Error);
}
