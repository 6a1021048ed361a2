#include "widgets/password_dialog.h"

#include "services/identity_service.h"
#include "ui/dialog_answer.h"
#include "utils/start_detached.h"
#include "widgets/password_field.h"
#include "widgets/snackbar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const Texts& texts, OnWrong onWrong, QWidget* parent)
    : FormDialog(texts.title, parent), _onWrong(onWrong)
{
    setObjectName("passwordDialog");
    addText(texts.message, "body");
    addText(texts.field, "fieldLabel");
    _field = new PasswordField(this);
    _field->setObjectName("passwordField");
    _field->setAccessibleName(texts.field);
    _field->setMinimumWidth(320);
    content()->addWidget(_field);

    QPushButton* cancel = addButton(texts.cancel, "secondary", "cancelButton");
    _verifyButton = addButton(texts.verify, "primary", "verifyButton");
    _verifyButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_verifyButton, &QPushButton::clicked, this,
            [this] { startDetached(_verify(), QStringLiteral("Verifying the password")); });
}

QCoro::Task<bool> PasswordDialog::ask(QWidget* parent, Texts texts, OnWrong onWrong, QString objectName)
{
    auto* dialog = new PasswordDialog(texts, onWrong, parent);
    dialog->setObjectName(objectName);
    auto answer = acceptedDialog(dialog);
    dialog->_field->setFocus();
    const PasswordDialog* answered = co_await std::move(answer);
    co_return answered && answered->_verified;
}

QCoro::Task<bool> PasswordDialog::ask(QWidget* parent)
{
    // Named first: GCC 12 destroys an aggregate made inside a co_await expression twice.
    const Texts texts{.title = QStringLiteral("Authentication Required"),
                      .message = QStringLiteral("Enter your password to access your identities")};
    auto asking = ask(parent, texts, OnWrong::Close, QStringLiteral("passwordDialog"));
    co_return co_await std::move(asking);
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
    if (verified || _onWrong == OnWrong::Close) {
        done(verified ? QDialog::Accepted : QDialog::Rejected);
        co_return;
    }
    _verifyButton->setEnabled(true);
    _field->setEnabled(true);
    _field->selectAll();
    _field->setFocus();
    Snackbar::showMessage(this, QStringLiteral("Incorrect password"), Snackbar::Kind::Error, 3000);
}
