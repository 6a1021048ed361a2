/*
 * Shows a modal-style password prompt and turns its outcome into an awaited bool. `ask` creates
 * the dialog, waits for it to finish and reads `_verified`; meanwhile the verify button runs
 * `_verify`, which checks the text and either finishes the dialog or unlocks it for another try.
 */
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
    // As the default button it also answers Enter pressed in the field.
    _verifyButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_verifyButton, &QPushButton::clicked, this,
            [this] { startDetached(_verify(), QStringLiteral("Verifying the password")); });
}

// The texts and name are taken by value, so they live in the coroutine for as long as the dialog
// is open.
QCoro::Task<bool> PasswordDialog::ask(QWidget* parent, Texts texts, OnWrong onWrong, QString objectName)
{
    auto* dialog = new PasswordDialog(texts, onWrong, parent);
    dialog->setObjectName(objectName);
    // The answer is requested before the focus is set and awaited after it, since nothing below
    // the await runs until the dialog has finished.
    auto answer = acceptedDialog(dialog);
    dialog->_field->setFocus();
    const PasswordDialog* answered = co_await std::move(answer);
    // A null result counts as a refusal, and an accepted dialog still needs a check that
    // succeeded.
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

// Only a wrong password counts as one: a keyring that does not answer, or that holds no
// password, is said as such and the dialog stays for another try.
QCoro::Task<void> PasswordDialog::_verify()
{
    // Cancel stays enabled during the check, so the dialog may be gone when the await returns.
    QPointer<PasswordDialog> self(this);
    // Locks the text and the button so that one check runs at a time, on the password as it was
    // submitted.
    _verifyButton->setEnabled(false);
    _field->setEnabled(false);
    // Stays empty if the check throws. An empty optional equals none of the enum values, so a
    // failure is neither correct nor wrong and falls through to the retry path.
    std::optional<IdentityService::PasswordCheck> check;
    QString problem;
    try {
        auto checking = IdentityService::_instance().checkPassword(_field->text());
        check = co_await std::move(checking);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _verified = check == IdentityService::PasswordCheck::Correct;
    const bool wrong = check == IdentityService::PasswordCheck::Incorrect;
    // A correct password closes the dialog in both modes, a wrong one only with `OnWrong::Close`.
    if (_verified || (wrong && _onWrong == OnWrong::Close)) {
        done(_verified ? QDialog::Accepted : QDialog::Rejected);
        co_return;
    }
    _verifyButton->setEnabled(true);
    // Must come before `setFocus`, because a disabled widget cannot take the focus.
    _field->setEnabled(true);
    _field->selectAll();
    _field->setFocus();
    if (check == IdentityService::PasswordCheck::NoPassword)
        problem = QStringLiteral("No password is stored for the gate");
    Snackbar::showMessage(this, wrong ? QStringLiteral("Incorrect password") : problem, Snackbar::Kind::Error,
                          wrong ? 3000 : 6000);
}
