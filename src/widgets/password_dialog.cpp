#include "widgets/password_dialog.h"

#include "services/identity_service.h"
#include "ui/dialog_answer.h"
#include "utils/start_detached.h"
#include "widgets/password_field.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(QWidget* parent) : FormDialog(QStringLiteral("Authentication Required"), parent)
{
    setObjectName("passwordDialog");
    addText(QStringLiteral("Enter your password to access your identities"), "body");
    addText(QStringLiteral("Password"), "fieldLabel");
    _field = new PasswordField(this);
    _field->setObjectName("passwordField");
    _field->setMinimumWidth(320);
    content()->addWidget(_field);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    _verifyButton = addButton(QStringLiteral("Verify"), "primary", "verifyButton");
    _verifyButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_verifyButton, &QPushButton::clicked, this,
            [this] { startDetached(_verify(), QStringLiteral("Verifying the password")); });
}

QCoro::Task<bool> PasswordDialog::ask(QWidget* parent)
{
    auto* dialog = new PasswordDialog(parent);
    auto answer = acceptedDialog(dialog);
    dialog->_field->setFocus();
    const PasswordDialog* answered = co_await std::move(answer);
    co_return answered && answered->_verified;
}

QCoro::Task<void> PasswordDialog::_verify()
{
    QPointer<PasswordDialog> self(this);
    _verifyButton->setEnabled(false);
    _field->setEnabled(false);
    auto verifying = IdentityService::_instance().verifyPassword(_field->text());
    const bool verified = co_await std::move(verifying);
    if (!self)
        co_return;
    _verified = verified;
    done(verified ? QDialog::Accepted : QDialog::Rejected);
}
