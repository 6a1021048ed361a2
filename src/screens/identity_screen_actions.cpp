// What the identity screen's app bar, floating button and card buttons open.
#include "screens/identity_screen.h"

#include "services/identity_service.h"
#include "ui/confirmation_dialog.h"
#include "ui/dialog_answer.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/identity_export_dialog.h"
#include "widgets/identity_name_dialog.h"
#include "widgets/import_identity_dialog.h"
#include "widgets/json_export_dialog.h"
#include "widgets/json_import_dialog.h"
#include "widgets/snackbar.h"

#include <QPointer>

namespace {

// A generated identity's private key exists nowhere else: deleting it loses the key.
QString deletionWarning(const Identity& identity)
{
    // An identity made through the import dialog comes from a name and a profile ID, with no
    // private key, so this text leaves out the advice to export a key first.
    if (identity.isImported)
        return QStringLiteral("Are you sure you want to delete \"%1\"? This action cannot be undone.").arg(identity.name);
    return QStringLiteral("Are you sure you want to delete \"%1\"? Its private key is deleted with it: export the key "
                          "first if you may need it. This action cannot be undone.")
        .arg(identity.name);
}

} // namespace

// A store operation already under way: when it succeeds the list is loaded again and
// the success told; when it fails, the failure with its prefix.
template<typename T>
QCoro::Task<void> IdentityScreen::_change(QCoro::Task<T> operation, QString success, QString failurePrefix)
{
    // The screen can be destroyed while the operation is awaited, but this coroutine's frame lives
    // on, so self is tested after the wait before anything reaches through this.
    QPointer<IdentityScreen> self(this);
    try {
        // A QCoro task starts running as soon as it is created and keeps its exception until it is
        // awaited. An operation that failed before _change was entered is therefore still caught
        // here, and the try need not surround its creation.
        co_await std::move(operation);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, failurePrefix + userText(e), Snackbar::Kind::Error);
        co_return;
    }
    // Reached on success alone, since the handler above returns. The reload stands outside the
    // try, so an error in it is not reported under the operation's failure prefix.
    if (self)
        co_await _reloadAndTell(success);
}

QCoro::Task<void> IdentityScreen::_reloadAndTell(QString success)
{
    QPointer<IdentityScreen> self(this);
    // The reload comes before the message, so the user is told of success when the list has
    // already been loaded again. The import dialog's path calls this directly, because its
    // operation has finished by then.
    co_await _loadIdentities();
    if (self)
        Snackbar::showMessage(this, success, Snackbar::Kind::Success);
}

QCoro::Task<void> IdentityScreen::_showAddIdentityDialog()
{
    QPointer<IdentityScreen> self(this);
    IdentityNameDialog* asked = IdentityNameDialog::forCreating(this);
    // Choosing to import instead starts a separate detached task. This coroutine does not wait for
    // it and goes on waiting for the answer of its own dialog.
    connect(asked, &IdentityNameDialog::importInsteadRequested, this,
            [this] { startDetached(_showImportIdentityDialog(), QStringLiteral("Importing an identity")); });
    auto answer = acceptedDialog(asked);
    const IdentityNameDialog* dialog = co_await std::move(answer);
    // Both tests are needed: the screen may have gone during the wait, and a null dialog means
    // there is no accepted answer to act on. In either case no identity is created.
    if (!self || !dialog)
        co_return;
    // The name is copied out of the dialog at once, so nothing below depends on how long the
    // dialog lives.
    const QString name = dialog->name();
    Snackbar::showMessage(this, QStringLiteral("Generating new identity..."), Snackbar::Kind::Info, 1000);
    auto adding = _identityService.addIdentity(name);
    auto change = _change(std::move(adding), QStringLiteral("Identity created successfully"),
                          QStringLiteral("Error creating identity: "));
    co_await std::move(change);
}

QCoro::Task<void> IdentityScreen::_showImportIdentityDialog()
{
    QPointer<IdentityScreen> self(this);
    // The dialog runs the import itself, so that a failure leaves it open with what was typed.
    auto import = [store = &_identityService](QString name, QString profileId) {
        // The closure holds a pointer to the service and not the screen, so running the import
        // does not touch the screen's members.
        return store->importIdentity(name, profileId);
    };
    auto answer = acceptedDialog(new ImportIdentityDialog(import, this));
    const ImportIdentityDialog* dialog = co_await std::move(answer);
    if (!self || !dialog)
        co_return;
    // A public key was taken as the profile ID it stands for: the user is told so.
    const bool fromKey = IdentityService::normalizeProfileId(dialog->profileId()).fromPublicKey;
    // The identity is already stored when the dialog is accepted, so what remains is to reload and
    // tell. The check above runs on the dialog's text before this wait, while the dialog can still
    // be read.
    co_await _reloadAndTell(fromKey ? QStringLiteral("Identity imported successfully, by the profile ID of the public "
                                                     "key you entered")
                                    : QStringLiteral("Identity imported successfully"));
}

QCoro::Task<void> IdentityScreen::_showEditIdentityNameDialog(Identity identity)
{
    // The identity is taken by value because a coroutine keeps a copy of such a parameter in its
    // frame. A reference into _identities could dangle once the list is replaced during the wait.
    QPointer<IdentityScreen> self(this);
    auto answer = acceptedDialog(IdentityNameDialog::forRenaming(identity.name, this));
    const IdentityNameDialog* dialog = co_await std::move(answer);
    if (!self || !dialog)
        co_return;
    // The entry is addressed by id, so the rename does not depend on its position in the list or
    // on its old name, either of which may have changed while the dialog was open.
    auto renaming = _identityService.updateIdentityName(identity.id, dialog->name());
    auto change = _change(std::move(renaming), QStringLiteral("Identity name updated successfully"),
                          QStringLiteral("Error updating identity name: "));
    co_await std::move(change);
}

QCoro::Task<void> IdentityScreen::_confirmDeleteIdentity(Identity identity)
{
    QPointer<IdentityScreen> self(this);
    auto asking = ConfirmationDialog::ask(
        this,
        {.title = QStringLiteral("Delete Identity"), .message = deletionWarning(identity), .confirm = QStringLiteral("Delete")},
        QStringLiteral("deleteIdentityDialog"));
    // Deletion starts after this answer and not before: tasks run from the moment they are
    // created, so creating the delete task any earlier would delete without consent.
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    auto deleting = _identityService.deleteIdentity(identity.id);
    auto change = _change(std::move(deleting), QStringLiteral("Identity deleted successfully"),
                          QStringLiteral("Error deleting identity: "));
    co_await std::move(change);
}

QCoro::Task<void> IdentityScreen::_setAsDefault(Identity identity)
{
    auto setting = _identityService.setDefaultIdentity(identity.id);
    auto change = _change(std::move(setting), QStringLiteral("%1 set as default identity").arg(identity.name),
                          QStringLiteral("Error setting default identity: "));
    co_await std::move(change);
}

QCoro::Task<void> IdentityScreen::_showExportDialog(Identity identity)
{
    QPointer<IdentityScreen> self(this);
    // May ask for the password on the way. An empty result means the key was not obtained, and
    // _privateKeyFor has already shown whatever message was due, so this method ends silently.
    const std::optional<QString> wif = co_await _privateKeyFor(identity);
    if (!self || !wif)
        co_return;
    // The opened key is put into a local copy. The entry in _identities is left as it was, so the
    // list does not come to hold the key through this path.
    Identity shown = identity;
    shown.privateKey = *wif; // opened for this dialog only
    _present(IdentityExportDialog::forGenerated(shown, this));
}

void IdentityScreen::_showAddressDialog(const Identity& identity)
{
    // An imported identity goes straight to its dialog: no private key is requested, so there is
    // nothing to unlock or wait for.
    _present(IdentityExportDialog::forImported(identity, this));
}

QCoro::Task<void> IdentityScreen::_importIdentitiesFromJson()
{
    QPointer<IdentityScreen> self(this);
    auto answer = acceptedDialog(new JsonImportDialog(this));
    const JsonImportDialog* dialog = co_await std::move(answer);
    if (!self || !dialog)
        co_return;
    // Read before the reload waits, so the dialog is not used after that wait.
    const int imported = dialog->importedCount();
    // The list is loaded again even when the count is 0; the count just decides which message
    // follows.
    co_await _loadIdentities();
    if (!self)
        co_return;
    if (imported > 0)
        Snackbar::showMessage(this, QStringLiteral("Successfully imported %1 identities").arg(imported),
                              Snackbar::Kind::Success);
    else
        Snackbar::showMessage(this, QStringLiteral("No new identities were imported (all were duplicates)"),
                              Snackbar::Kind::Warning);
}

QCoro::Task<void> IdentityScreen::_exportIdentities()
{
    // The test looks at the list on screen, so nothing is exported while that list is empty, as it
    // is when a problem is shown. The export itself is not handed this list and gets its data from
    // the service.
    if (_identities.isEmpty()) {
        Snackbar::showMessage(this, QStringLiteral("No identities to export"), Snackbar::Kind::Info);
        co_return;
    }
    QPointer<IdentityScreen> self(this);
    // Declared outside the try so that it is still there when the dialog is opened below, after
    // the handler has dealt with a failed export.
    QString json;
    try {
        json = co_await _identityService.exportIdentitiesAsJson();
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error exporting identities: %1").arg(userText(e)),
                                  Snackbar::Kind::Error);
        co_return;
    }
    if (self)
        _present(new JsonExportDialog(json, this));
}
