/*
 * Asks for a name and a profile ID, hands them to the import function given at construction, and
 * stays open until that ends. The Import button starts the coroutine _import, which checks the
 * input, waits for the function, then accepts the dialog or shows the error in it. _importing is
 * set for the length of the wait; it blocks a second start and keeps reject from closing the
 * dialog.
 */
#include "widgets/import_identity_dialog.h"

#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/busy_spinner.h"
#include "widgets/identity_name_field.h"
#include "widgets/snackbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ImportIdentityDialog::ImportIdentityDialog(Import import, QWidget* parent)
    : FormDialog(QStringLiteral("Import Existing Identity"), parent), _run(std::move(import))
{
    setObjectName("importIdentityDialog");
    _name = new IdentityNameField(QStringLiteral("Enter a name for this identity"), this);
    _name->input()->setMinimumWidth(380);
    content()->addWidget(_name);

    addText(QStringLiteral("Profile ID"), "fieldLabel");
    _profileId = new QPlainTextEdit(this);
    _profileId->setObjectName("profileIdField");
    _profileId->setAccessibleName(QStringLiteral("Profile ID"));
    _profileId->setPlaceholderText(QStringLiteral("Enter the profile ID (hex format)"));
    // A plain text edit would otherwise insert a tab character and hold the keyboard focus.
    _profileId->setTabChangesFocus(true);
    // Two lines of text and 18 pixels around them: a line spacing of 16 gives 50.
    _profileId->setFixedHeight(_profileId->fontMetrics().lineSpacing() * 2 + 18);
    content()->addWidget(_profileId);
    addText(QStringLiteral("Accepts various formats including compressed public keys"), "caption");
    addText(QStringLiteral("Note: This will only store the address. The private key remains in your external wallet."),
            "note");
    _error = addText({}, "fieldError", "importError");
    _error->hide();
    _spinner = new BusySpinner(24, this);
    _spinner->setObjectName("importSpinner");
    _spinner->hide();
    content()->addWidget(_spinner, 0, Qt::AlignHCenter);

    _cancelButton = addButton(QStringLiteral("Cancel"), "secondary", "cancelButton");
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    _importButton = addButton(QStringLiteral("Import"), "primary", "importButton");
    _importButton->setDefault(true);
    connect(_importButton, &QPushButton::clicked, this,
            [this] { startDetached(_import(), QStringLiteral("Importing an identity")); });
    _name->input()->setFocus();
}

QString ImportIdentityDialog::name() const
{
    return _name->name();
}

QString ImportIdentityDialog::profileId() const
{
    // Unlike the name, this is not trimmed: spaces and line breaks reach the import function as
    // typed.
    return _profileId->toPlainText();
}

// Escape and the window's close button would otherwise leave an import running with
// no one to tell of its end.
void ImportIdentityDialog::reject()
{
    if (!_importing)
        FormDialog::reject();
}

QCoro::Task<void> ImportIdentityDialog::_import()
{
    if (_importing)
        co_return;
    // Checked before the profile ID and kept in a variable, so that with both fields empty the
    // user is told of both at once.
    const bool named = _name->check();
    if (profileId().isEmpty())
        Snackbar::showMessage(this, QStringLiteral("Please fill in all fields"), Snackbar::Kind::Info);
    if (!named || profileId().isEmpty())
        co_return;
    // Blocking reject does not stop the dialog from being deleted, for example with its parent,
    // while the import runs. The pointer turns null then, so it is tested after the wait before
    // any member is touched.
    QPointer<ImportIdentityDialog> self(this);
    _showError({});
    _setImporting(true);
    try {
        // Inside the try, so an exception thrown while starting the import is shown just like one
        // from the wait.
        auto importing = _run(name(), profileId());
        [[maybe_unused]] const Identity imported = co_await std::move(importing);
        if (!self)
            co_return;
        _setImporting(false);
        accept();
    } catch (const std::exception& e) {
        // A failure can also arrive after the dialog is gone, so the handler needs the same test.
        if (!self)
            co_return;
        _setImporting(false);
        _showError(QStringLiteral("Error importing identity: %1").arg(userText(e)));
    }
}

void ImportIdentityDialog::_setImporting(bool importing)
{
    _importing = importing;
    _importButton->setEnabled(!importing);
    _cancelButton->setEnabled(!importing);
    _spinner->setVisible(importing);
}

void ImportIdentityDialog::_showError(const QString& message)
{
    // An empty message clears and hides the label, which is how _import removes the last error
    // before a new try.
    _error->setText(message);
    _error->setVisible(!message.isEmpty());
}
